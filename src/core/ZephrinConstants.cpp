/*
 * Defines the fixed texts that the program shares: messages between its parts, dialog IDs, menu,
 * undo and error texts, file and folder names, and setting keys. A const at namespace scope is
 * private to its file unless an extern declaration comes first, so the header has to be included
 * here for other files to link to these. The strings are built at load in the order written, but
 * in no fixed order against other files, so a static object elsewhere must not read them while it
 * is constructed. The table of category plurals is built on its first call instead.
 */
#include "core/ZephrinConstants.h"



// Messages are told apart by their text alone, and comparing JUCE strings with == heeds case:
// Zoom_Change and zoom_change would be two messages. Sender and listener should both use the
// constant, not a typed copy.
const juce::String SHOPPING_CART_CHANGED ("cart_changed");
const juce::String SHOWING_DROP_PRESETS ("preset-drop-showing");
const juce::String HIDING_DROP_PRESETS ("preset-drop-hiding");
const juce::String PDB_UPDATE_EVERYTHING ("pdb_update_everything");
const juce::String ZOOM_CHANGE ("Zoom_Change");
const juce::String PREFS_CHANGED_MESSAGE ("Prefs_Changed");
const juce::String ZM_SAVED_PRESET ("saved_preset");
const juce::String ZM_SOUND_PLAYED ("sound_played");
const juce::String ZM_SOUND_STOPPED ("sound_stopped");

const juce::String ZW_RESULT_LOGGED_IN ("logged_in");
const juce::String ZW_RESULT_LOGIN_FAILED ("login_failed");
// The text does not always follow the constant's name: this one is verifying_login, and
// ZW_DOWNLOADING_PRODUCT is downloading_item. Search a log for the text and the code for the name.
const juce::String ZW_CHECKING_LOGIN ("verifying_login");
const juce::String ZW_RESULT_NO_INTERNET ("no_internet");
// The log-in window was closed with no session: nothing of the store comes until the user logs in.
const juce::String ZW_LOGIN_WINDOW_CLOSED ("login_window_closed");
const juce::String ZW_LOGGING_IN ("logging_in");
const juce::String ZW_REFRESHING_FROM_SERVER ("refreshing_from_server");
const juce::String ZW_GOT_USER_INFO ("got_user_info");
// This text is also the beginning of its success and failure messages, so a startsWith test for
// user_getProducts accepts user_getProducts_fail too. Compare for equality, or test the longer
// texts first. The three catalog_getInfo messages are built the same way.
const juce::String ZW_RETRIEVING_USER_PRODUCTS ("user_getProducts");
const juce::String ZW_USER_PRODUCTS_SUCCESS ("user_getProducts_success");
const juce::String ZW_USER_PRODUCTS_FAIL ("user_getProducts_fail");
// Here the first text is not the stem of the two results: userStoreView_getInfo stands against
// user_getStoreView_success. A result's text therefore cannot be made by adding _success or _fail
// to this one.
const juce::String ZW_RETRIEVING_USER_STORE_VIEW ("userStoreView_getInfo");
const juce::String ZW_USER_STORE_VIEW_SUCCESS ("user_getStoreView_success");
const juce::String ZW_USER_STORE_VIEW_FAIL ("user_getStoreView_fail");
const juce::String ZW_RETRIEVING_CATALOG ("catalog_getInfo");
const juce::String ZW_CATALOG_SUCCESS ("catalog_getInfo_success");
const juce::String ZW_CATALOG_FAIL ("catalog_getInfo_fail");
const juce::String ZW_DOWNLOADING_IMAGE ("downloading_image");
const juce::String ZW_DOWNLOADING_SOUND ("downloading_sound");
const juce::String ZW_DOWNLOADING_PRODUCT ("downloading_item");
const juce::String ZW_ALL_PRODUCTS_DOWNLOADED ("all_product_downloads_done");
// The text all_product_downloads_done ends in this word, so only a test for equality tells the two
// apart.
const juce::String ZW_DONE_DOING_SOMETHING ("done");
const juce::String ZW_PUSLISHING_START ("publish_start");
const juce::String ZW_PUBLISH_SUCCESS ("publish_success");
const juce::String ZW_PUBLISH_FAILED ("publish_failed");

// The closing underscore separates whatever a sender appends: with 155 added, downloaded_file_
// becomes downloaded_file_155. A listener then has to match the beginning and take the rest as the
// identifier, as a test for equality would miss it.
const juce::String ZM_IMAGE_DOWNLOADED ("downloaded_image_");
const juce::String ZM_SOUND_DOWNLOADED ("downloaded_sound_");
const juce::String ZM_PRODUCT_DOWNLOADED ("downloaded_file_");
const juce::String ZM_BUYING_PRODUCT ("buying_Product_");
const juce::String ZM_BOUGHT_PRODUCT ("bought_Product_");
const juce::String ZM_PURCHASE_PRODUCT_FAILED ("failed_To_Buy_Product_");
const juce::String ZM_PRODUCT_REVIEW ("review_Product_");
const juce::String ZM_PRODUCT_DOWNLOAD_FAILED ("failed_download_");

const juce::String ZM_PREPARING_MODULES ("preparing_Modules_");
const juce::String ZM_CART_PRICE ("cart_price_updated");
const juce::String ZM_CART_CONTENTS ("cart_contents");
const juce::String ZM_NOTIFICATION_RECEIVED ("notifications_received");
const juce::String ZW_USER_INFO_FAIL ("user_getInfo_fail");

// From here on the texts are sentences for the user. The words in braces, such as {status} and
// {why}, are placeholders to be filled in before a text is shown, and a translation has to keep
// them letter for letter or the replacement finds nothing.
const juce::String STORE_NOT_REACHED ("The store could not be reached.");
const juce::String STORE_NOT_LOGGED_IN ("Not logged in to the store.");
const juce::String STORE_PRESS_REFRESH ("Press Refresh to try again.");
const juce::String STORE_DID_NOT_ANSWER ("The store did not answer (error {status}).");
const juce::String STORE_ACCOUNT_UNREADABLE ("The store's answer about the account could not be read.");
// The sentence brings its own colon and full stop, so {why} takes a clause without a capital or a
// full stop. With STORE_FAILED_STATUS and a status of 503 it reads: The store's catalog could not
// be loaded: the store answered with error 503.
const juce::String STORE_CATALOG_FAILED ("The store's catalog could not be loaded: {why}.");
const juce::String STORE_PRODUCTS_FAILED ("Your products could not be loaded from the store: {why}.");
// Clauses that fit {why}, without a full stop because the sentence around them has one. This one
// has a placeholder of its own, so {status} has to be filled in as well as {why}.
const juce::String STORE_FAILED_STATUS ("the store answered with error {status}");
const juce::String STORE_FAILED_NOT_JSON ("the store's reply was not readable");
const juce::String STORE_FAILED_UNREACHABLE ("the store could not be reached");
const juce::String STORE_FAILED_CUT_SHORT ("the store's reply broke off");
const juce::String STORE_FAILED_TOO_LONG ("the store's reply was longer than the library takes");
const juce::String STORE_FAILED_PAGE_TOO_LARGE ("a page held more products than the library takes");
const juce::String STORE_FAILED_WRONG_PAGE ("the store sent another page than the one asked for");
const juce::String STORE_FAILED_TOO_MANY_PAGES ("the store sent more pages than the library takes");
// A placeholder, unlike joining a number to a word, lets a translation put the number where its
// grammar needs it. A count of 3 gives: 3 failed.
const juce::String STRIP_DOWNLOADS_FAILED ("{count} failed");
const juce::String FINISH_INSTALL_NOT_INSTALLED ("{name} was not installed: {why}.");


// Folder names have to stay as they are on disk: under a changed text, presets in folders that
// already exist would not be found.
const juce::String PD_USER_PRESET_FOLDER ("User Presets");
const juce::String PD_MODULE_PRESET_FOLDER_NAME ("__Module_Presets__");
const juce::String FACTORY_PRESET_FOLDER ("Factory Presets");
// The angle brackets keep these entries from being equal to an ordinary category that is called
// Recent or Favorites.
const juce::String ALL_CATEGORY ("<All Presets>");
const juce::String RECENT_CATEGORY ("<Recent>");
const juce::String FAVORITE_CATEGORY ("<Favorites>");
const juce::String COLLECTION_ALL ("<All Collections>");
// The standalone program keeps its patch under this name in the catalog's cache folder at shutdown
// and looks for it there at the next start. Saving and restoring share one lookup, so they agree
// on the name, but after a change here the session kept under the old name is not restored.
const juce::String STANDALONE_LAST_STATE_PRESET ("LastSession.zephrinpreset");

const juce::String PRESET_LOADED ("preset_loaded");
const juce::String SEARCH_CHANGED ("search_changed");
const juce::String SEARCH_COLLECTION_CHANGED ("search_collection_changed");
const juce::String SHOW_PRESETS_ALL ("show_presets_all");
const juce::String SHOW_PRESETS_FX ("show_presets_fx");
const juce::String SHOW_PRESETS_INSTS ("show_presets_insts");
const juce::String SHOW_VARIATIONS ("show_variations");
const juce::String HIDE_VARIATIONS ("hide_variations");
const juce::String REFRESH_PRESETS ("refresh_presets");

const juce::String ITEMS_DIFFER_SHOW_VARIOUS ("<<Various>>");
const juce::String ADD_NEW_CATEGORY ("Create New Category...");
const juce::String SET_TO_DEFAULT ("Default Category");

// The IDs are text, not numbers, so they compare character by character: 0155 would not equal 155.
const juce::String ZEPHRIN_MAC_PRODUCT_ID ("155");
const juce::String ZEPHRIN_WINDOWS_PRODUCT_ID ("156");
const juce::String PANELWRIGHT_MAC_PRODUCT_ID ("158");
const juce::String PANELWRIGHT_WINDOWS_PRODUCT_ID ("159");

const juce::String DEFAULT_STYLE ("Duvora Voz");
const juce::String SNAP_PREFIX ("Snap-");
// Comes to server_api=2, the number being turned into decimal text. There is no separator at
// either end, so code that joins this to ecosystem_id=1 has to put one between them.
const juce::String ZM_SERVER_API_STRING (juce::String ("server_api=") + juce::String (2));
const juce::String ZM_ECOSYSTEM_STRING (juce::String ("ecosystem_id=") + juce::String (1));

// The index selects the name: 1 is image, 2 color, 3 data and 4 audio. A new name belongs at the
// end, with the size raised; put in between, it would shift the index of those after it.
const juce::String skinTypeNames[5] { "", "image", "color", "data", "audio" };

// Translated once at load, before any translation can be installed.
const juce::String CMTC_ColNames[6] { juce::translate ("Name"), juce::translate ("Type"), juce::translate ("Value"),
                                      juce::translate ("Min"), juce::translate ("Max"), juce::translate ("Curve") };


const juce::String UNDO_ADD_VARIATION = "Add Variation";
const juce::String UNDO_REMOVE_VARIATION = "Remove Variation";

const juce::String MODULE_MESSAGE_BOX_NAME = "modBox";
const juce::String MODULE_FOLDER_PROPERTY = "___internalFolder";
const juce::String UNKNOWN_MODULE_MAKER = "<<debugcurrentmodule>>";
// The closing space lets the object's name follow directly.
const juce::String SHOW_MENU_LOG_PREFIX = "Show menu under object ";
// The entries between the groups count towards the index: MIDI Learn is 3, Perform Assign 6 and
// Unlearn All 10. The size is written out, so a list that is one entry short still compiles and
// ends in an empty string, while one entry too many is an error.
const juce::String CONTROL_MENU_ITEMS[11] { "Edit Value", "Return To Default Value", "",
                                            "MIDI Learn", "Unlearn", "",
                                            "Perform Assign", "Automation Assign", "",
                                            "Unlearn Performance Assignments", "Unlearn All" };
const juce::String CONTROL_MENU_STOP_LEARNING ("Stop Learning");
const juce::String CONTROL_MENU_NONE ("None");
const juce::String UNDO_EDIT_VALUE ("Edit");
const juce::String UNDO_MIDI_LEARN ("MIDI Learn");
const juce::String UNDO_UNLEARN_MIDI ("Unlearn MIDI");
const juce::String UNDO_REMOVE_ASSIGNED_PARAMETER ("Remove Assigned Parameter");
const juce::String UNDO_SET_ASSIGNED_PARAMETER ("Set Assigned Parameter");
const juce::String UNDO_UNLEARN_ALL ("Unlearn All Controls");
const juce::String UNDO_UNLEARN_PERFORMANCE_ASSIGNMENTS ("Unlearn Performance Assignments");
const juce::String UNDO_UNLEARN_PERFORMANCE_CONTROL ("Unlearn Performance Control");
const juce::String UNDO_LEARN_PERFORMANCE_CONTROL ("Learn Performance Control");
// An ID names a dialog to the code and stays the same in any language. The title and message are
// English texts that juce::translate uses as keys, so rewording one also parts it from its
// translation until the translation file follows.
const juce::String UNLEARN_ALL_DIALOG_ID ("unlearnall");
const juce::String MISSING_MODULES_DIALOG_ID ("missing-modules");
const juce::String UNLEARN_ALL_TITLE ("Are You Sure?");
const juce::String UNLEARN_ALL_MESSAGE ("All controls will be unlearned.  (You can always undo if you change your mind.)");

const juce::String ORIGINAL_IMAGE_HAD_ALPHA ("originalImageHadAlpha");

const juce::String UNDO_SET_CONTROL ("Set");
const juce::String UNDO_PUSH_CONTROL ("Push");

const juce::String HOST_PROGRAM_NAME ("Default");
// Hosts remember automation by parameter ID. For IDs built on this prefix, another text would
// leave the automation in saved projects without its parameter.
const juce::String AUTO_PARAMETER_ID_PREFIX ("parameter");

const juce::String UNDO_SET_BUS ("Set Bus");
const juce::String UNDO_EDIT_BUS ("Edit Bus");
const juce::String UNDO_REMOVE_BUS ("Remove Bus");
const juce::String UNDO_CONVERT_BUS_TO_CABLES ("Convert Buss To Cables");
// Index 0 is Mono, 1 Poly and 2 MIDI. A type number that is stored or passed on keeps its meaning
// only while this order stands.
const juce::String BUS_TYPE_NAMES[3] = { "Mono", "Poly", "MIDI" };
// The inner spaces belong to the prefix and the suffix: put around Poly they give Assign To Poly
// Bus, with nothing to add between the pieces.
const juce::String BUS_MENU_ASSIGN_PREFIX ("Assign To ");
const juce::String BUS_MENU_ASSIGN_SUFFIX (" Bus");
const juce::String BUS_MENU_OFF ("Off");
const juce::String BUS_MENU_ADD_NEW ("Add New Bus...");
const juce::String BUS_MENU_CONVERT ("Convert Bus To Cables");
const juce::String BUS_MENU_EDIT ("Edit...");
const juce::String BUS_MENU_DELETE ("Delete");
// Opens a bracket that the code building the tooltip has to close after its text.
const juce::String BUS_TOOLTIP_PREFIX ("Bus: (");
const juce::String BUS_ASSIGNMENT_KEY_SUFFIX ("-busAssignment");
const juce::String BUS_MANAGER_NODE ("busManager");
const juce::String BUS_DIALOG_ADD_TITLE ("Add Bus");
const juce::String BUS_DIALOG_EDIT_TITLE ("Edit Bus");
const juce::String BUS_DIALOG_ID ("chooseBusDlg");
// Indexed from 0, while a JUCE table header does not take 0 as a column ID. With IDs that start at
// 1, the title of column 3 is at index 2, Type.
const juce::String BT_ColNames[4] = { "#", "Bus", "Type", "Jacks" };

const juce::String SAFEDIALOG_SHOWING ("safedialog_showing");
const juce::String SAFEDIALOG_CLOSING ("safedialog_closing");
const juce::String SAFEDIALOG_CLOSE_BUTTON_NAME ("Go Away");
// Together with the separator below this makes one log line of title and body, such as MsgDlg: Add
// Bus. Body => and then the message. Both carry their own spaces.
const juce::String MSGDLG_LOG_PREFIX ("MsgDlg: ");
const juce::String MSGDLG_BODY_SEPARATOR (". Body => ");
const juce::String MSGDLG_TEXT_INPUT_NAME ("Text Input");
const juce::String MSGDLG_LIST_NAME ("Listbox");
const juce::String MSGDLG_OK ("OK");
const juce::String MSGDLG_CANCEL ("Cancel");
const juce::String MSGDLG_YES ("Yes");
const juce::String MSGDLG_NO ("No");
// JUCE looks for a component ID by exact match, so a search has to use this text in capitals.
const juce::String RACK_VIEW_COMPONENT_ID ("CABINET_MGR");

const juce::String UNDO_CONNECT_CABLE ("Connect Cable");
const juce::String UNDO_SET_CABLE_COLOR ("Set Cable Color");
const juce::String UNDO_DISCONNECT_CABLE ("Disconnect Cable");
const juce::String UNDO_DISCONNECT_CABLES ("Disconnect Cables");
const juce::String JACK_MENU_SET_GLOBAL_CABLE_COLOR ("Set Global Cable Color");

// Each suffix begins with its dot and goes straight after a base name: amp gives amp.ctrl1.x. The
// four differ only in point and axis, so a mistaken pick still yields a valid name, but for the
// wrong coordinate.
const juce::String CURVE_CTRL1_X_SUFFIX (".ctrl1.x");
const juce::String CURVE_CTRL1_Y_SUFFIX (".ctrl1.y");
const juce::String CURVE_CTRL2_X_SUFFIX (".ctrl2.x");
const juce::String CURVE_CTRL2_Y_SUFFIX (".ctrl2.y");

const juce::String VIEWPORT_JACK_REFUSED ("Cannot add jacks to viewports.  Does not makes sense!");

const juce::String SEARCH_EDITOR_NAME ("Search Box");
const juce::String SEARCH_HINT_NAME ("Search Label");
const juce::String SEARCH_CLEAR_NAME ("Stop Search");
const juce::String SEARCH_HINT_TEXT ("Search...");
const juce::String SEARCH_CLEAR_TOOLTIP ("Clear Search");

const juce::String DEFAULT_NOTE_TEXT ("Edit Me");
const juce::String NOTE_UNDO_EDIT ("Edit Label");
const juce::String NOTE_UNDO_ADD ("Add Label");
const juce::String NOTE_UNDO_REMOVE ("Remove Label");
const juce::String NOTE_UNDO_REMOVE_ALL ("Remove Labels");
const juce::String MODULE_NOTES_NODE ("Module_Notes");

// The closing space ends the keyword, so what follows can be cut off at the prefix's length.
// Neither of the two drag prefixes begins with the other, so the order in which they are tested
// does not matter.
const juce::String LIBRARY_MODULE_DRAG_PREFIX = "library-module ";
const juce::String CABINET_DRAG_PREFIX = "cabinet ";
const juce::String CATALOG_LOCAL_UPDATE = "catalogLocalUpdate";
// This text contains catalog_ready whole. A listener that searches for that text inside a message
// would take a partial catalog for the complete one, so the two need a test for equality.
const juce::String PARTIAL_CATALOG_READY = "partial_catalog_ready";
const juce::String CATALOG_READY = "catalog_ready";
const juce::String INITIATED_USER_DOWNLOADS = "initiated_user_downloads";
// The dot is part of the extension: Bass and .cabinet join to Bass.cabinet. Files saved earlier
// keep the old ending if this changes, and a search by the new one passes them over.
const juce::String SAVED_CABINET_EXTENSION = ".cabinet";
const juce::String SAVE_CABINET_FAILED_DIALOG_ID = "savecabinetfailed";
const juce::String SAVE_CABINET_FAILED_TITLE = "Save Cabinet";
const juce::String SAVE_CABINET_NAME_REFUSED = "This name cannot be used for a saved cabinet. Please choose another name.";
// The text promises that the earlier file survives a failed save. It holds only while saving
// leaves that file alone until the new one is written whole; the preset and module preset messages
// below promise the same.
const juce::String SAVE_CABINET_WRITE_FAILED = "The cabinet could not be saved. The saved cabinet of that name, if any, is unchanged.";

// Reasons for a failed write, as whole sentences with a full stop, so one can follow a message
// such as SAVE_CABINET_WRITE_FAILED with only a space between.
const juce::String FILE_WRITE_NO_SPACE = "There is not enough space left on the disk.";
const juce::String FILE_WRITE_TOO_LARGE = "The file would be larger than the disk or the system allows.";
const juce::String FILE_WRITE_READ_ONLY = "The disk can only be read, not written.";
const juce::String FILE_WRITE_NO_PERMISSION = "You have no permission to write into that folder.";
const juce::String FILE_WRITE_NO_FOLDER = "The folder does not exist.";
const juce::String FILE_WRITE_DISK_ERROR = "The disk reported an error.";
const juce::String FILE_WRITE_NOT_WHOLE = "The file could not be written whole.";
// Has no full stop, unlike the reasons above, so the sentence can be continued; code that shows it
// alone has to end it.
const juce::String FILE_WRITE_OTHER = "The file could not be written";

const juce::String SAVE_PRESET_FAILED_DIALOG_ID = "savepresetfailed";
const juce::String SAVE_PRESET_FAILED_TITLE = "Unable To Save Preset!";
const juce::String SAVE_PRESET_WRITE_FAILED = "The preset could not be saved. The preset of that name, if any, is unchanged.";

const juce::String ABOUT_MODULE_DIALOG_ID ("aboutDlg");
const juce::String ABOUT_NAME_CAPTION ("Name:");
const juce::String ABOUT_BUILD_CAPTION ("Build:");
const juce::String ABOUT_AUTHOR_CAPTION ("Author:");
const juce::String ABOUT_COPYRIGHT_CAPTION ("Copyright:");
const juce::String ABOUT_DESCRIPTION_CAPTION ("Description:");
const juce::String ABOUT_WEB_PAGE_LINK ("Web Page");
const juce::String ABOUT_WEB_PAGE_TOOLTIP ("Opens the product's page in your web browser");
const juce::String ABOUT_UNKNOWN_BUILD ("Unknown");
const juce::String ABOUT_VALUE_PLACEHOLDER ("-");

const juce::String UNDO_ADD_EMPTY_CABINET = "Add Empty Cabinet";
const juce::String UNDO_DUPLICATE_CABINET = "Duplicate Cabinet";
const juce::String UNDO_REMOVE_CABINET = "Remove Cabinet";
const juce::String UNDO_CHANGE_BYPASS = "Change Bypass";
const juce::String UNDO_LOAD_MODULE_PRESET = "Load Module Preset";
// This dialog and the one for a failed save are both titled Save Cabinet, so only the IDs,
// SaveCabinet and savecabinetfailed, tell them apart.
const juce::String SAVE_CABINET_DIALOG_ID = "SaveCabinet";
const juce::String SAVE_CABINET_DIALOG_TITLE = "Save Cabinet";
const juce::String SAVE_OVER_EXISTING_DIALOG_ID = "saveOverExisting";
const juce::String SAVE_OVER_EXISTING_TITLE = "Overwrite existing cabinet?";
const juce::String SAVE_OVER_EXISTING_MESSAGE = "Would you like to overwrite this saved cabinet?";
const juce::String SAVE_MODULE_PRESET_DIALOG_ID = "save_module_preset";
const juce::String SAVE_MODULE_PRESET_TITLE = "Save Module Preset";
const juce::String SAVE_MODULE_PRESET_MESSAGE = "Choose a name for this module preset.";
const juce::String SAVE_MODULE_PRESET_BUTTON = "Save";
const juce::String SAVE_MODULE_PRESET_FAILED_DIALOG_ID = "savemodulepresetfailed";
const juce::String SAVE_MODULE_PRESET_NAME_REFUSED = "This name cannot be used for a module preset. Please choose another name.";
const juce::String SAVE_MODULE_PRESET_WRITE_FAILED = "The module preset could not be saved. The module preset of that name, if any, is unchanged.";
const juce::String MODULE_PRESET_EXTENSION = ".modpreset";
const juce::String MODULE_PRESET_TREE_TYPE = "module preset";

// Ends without a slash, and both paths below begin with one, so joining host and path gives
// exactly one slash between them.
const juce::String DOCUMENTATION_HOST ("https://docs.zephrin-modular.org");
const juce::String IO_PANEL_HELP_PATH ("/zephrin-modular-user-guide/IO-panel");
const juce::String PERFORM_PANEL_HELP_PATH ("/zephrin-modular-user-guide/perform-controls-panel");
const juce::String IO_SAVE_VARIATION_BUTTON ("Save Variation");
const juce::String IO_VARIATION_SELECTOR_BUTTON ("Variation Name Selector");
const juce::String IO_RECORD_FOLDER_BUTTON ("Select Record Folder");
const juce::String VARIATION_MENU_MANAGE ("Manage...");
const juce::String RECORDING_FOLDER_CHOOSER_TITLE ("Choose Recording Folder...");
const juce::String RECORDING_FOLDER_TOO_LONG_DIALOG_ID ("recordingfoldertoolong");
const juce::String RECORDING_FOLDER_TOO_LONG_TITLE ("Recording Folder");
const juce::String RECORDING_FOLDER_TOO_LONG ("The path of this folder is too long to record into. The recording folder is unchanged.");
const juce::String VARIATIONS_DIALOG_ID ("variations");
const juce::String VARIATIONS_DIALOG_TITLE ("Variations");
const juce::String SAVE_VARIATION_DIALOG_ID ("save-name");
const juce::String SAVE_VARIATION_TITLE ("Save Variation");
const juce::String SAVE_VARIATION_MESSAGE ("Enter in a name for this variation.");
// The closing space lets a number follow directly, as in Variation 3.
const juce::String SAVE_VARIATION_DEFAULT_NAME ("Variation ");
const juce::String OVERWRITE_VARIATION_DIALOG_ID ("confirm-overwrite");
const juce::String OVERWRITE_VARIATION_TITLE ("Overwrite variation?");
// The name goes in at %s, not at a word in braces as in the store's texts, so the two kinds need
// different replacements. The two line breaks leave an empty line before the question.
const juce::String OVERWRITE_VARIATION_MESSAGE ("A variation called %s already exists.\n\nOverwrite it?");
// Neither prefix ends in a separator, while PERFORM_VALUE_SUFFIX brings its own hyphen: Knob, 1
// and -value join to Knob1-value. The label prefixes begin in lower case, so a case-sensitive test
// for Knob does not match knobText.
const juce::String PERFORM_KNOB_PREFIX ("Knob");
const juce::String PERFORM_BUTTON_PREFIX ("Button");
const juce::String PERFORM_KNOB_LABEL_PREFIX ("knobText");
const juce::String PERFORM_BUTTON_LABEL_PREFIX ("buttonText");
const juce::String PERFORM_VALUE_SUFFIX ("-value");
const juce::String UNDO_EDIT_PERFORM_NAME ("Edit Performance Control Name");
const juce::String VARIATION_DELETE_DIALOG_ID ("delconfirm");
const juce::String VARIATION_DELETE_TITLE ("Delete Variation?");
const juce::String VARIATIONS_DELETE_TITLE ("Delete Variations?");
// Only the message for a single variation has a %s to fill; the one for several names none of
// them.
const juce::String VARIATION_DELETE_MESSAGE ("Are you sure you'd like to delete the variation '%s'?");
const juce::String VARIATIONS_DELETE_MESSAGE ("Are you sure you'd like to delete the selected variations?");
const juce::String VARIATION_LEARN_TEXT ("Learn");
const juce::String VARIATION_STOP_TEXT ("Stop");
const juce::String MAPPING_TYPE_PERFORM ("Perform");
const juce::String UNDO_MOVE_VARIATION ("Move Variation");
const juce::String UNDO_RENAME_VARIATION ("Rename Variation");
// The same word as MSGDLG_OK but a separate string, so a change to one leaves the other as it was.
const juce::String DIALOG_OK_TEXT ("OK");

// The command and UNDO_ADD_EMPTY_CABINET have the same wording in two strings; rewording one does
// not carry over to the other.
const juce::String CMD_ADD_EMPTY_CABINET_NAME ("Add Empty Cabinet");
const juce::String CMD_ADD_EMPTY_CABINET_DESCRIPTION ("Adds a new cabinet to place modules in.");
const juce::String CMD_SELECT_ALL_MODULES_NAME ("Select All Modules");
const juce::String CMD_SELECT_ALL_MODULES_DESCRIPTION ("Select all modules in cabinet");
const juce::String CMD_REMOVE_SELECTED_MODULES_NAME ("Remove Selected Modules");
const juce::String CMD_REMOVE_SELECTED_MODULES_DESCRIPTION ("Removes all selected modules");
const juce::String CMD_ADD_LABEL_NAME ("Add Label");
const juce::String CMD_ADD_LABEL_DESCRIPTION ("Adds a label to the current module");
const juce::String CMD_RANDOMIZE_MODULE_NAME ("Randomize Module");
const juce::String CMD_RANDOMIZE_MODULE_DESCRIPTION ("Randomizes controls on current module");
const juce::String CMD_CATEGORY_CABINETS ("Cabinets");
const juce::String CMD_CATEGORY_MODULES ("Modules");
const juce::String UNDO_ADD_CABINET ("Add Cabinet");

const juce::String ADD_MODULE_MENU_FAVORITES ("Favorites");

// Gives the plural heading of a module category. The table is made on the first call, which C++
// guards against two threads arriving at once, and lives until the program ends, so callers may
// keep the reference. For a category that is not in it, JUCE's lookup gives an empty string, and
// the caller has to fall back on the name it has.
const juce::StringPairArray& ModuleCategoryPlurals()
{
    static const juce::StringPairArray plurals = []
    {
        // True makes the keys ignore case: effect finds Effects just as Effect does. It applies to
        // set as well, so a second key that differs only in case replaces the first one's value.
        juce::StringPairArray table (true);
        table.set ("Source", "Sources");
        table.set ("Processor", "Processors");
        table.set ("Effect", "Effects");
        table.set ("Controller", "Controllers");
        table.set ("Utility", "Utilities");
        // Already a plural, so only the spelling changes, from Cv to CV.
        table.set ("Cv Processors", "CV Processors");
        return table;
    }();

    return plurals;
}

const juce::String SHOPPING_CART_TITLE ("Shopping Cart");
const juce::String MTK_TITLE ("QWERTY Keyboard");
// A value saved under one of these keys is found again only under the same text; after a change
// the old entry stays behind unread and the setting starts from its default.
const juce::String MTK_RECT_KEY ("MTK_Rect");
const juce::String MTK_DIALOG_ID ("MTK");
const juce::String MTK_CONTENT_RECT_KEY ("MTK_ContentRect");
const juce::String MTK_SHOWING_KEY ("MTK_Showing");
const juce::String MTK_OCTAVE_KEY ("MTK_Octave");
const juce::String MTK_SCROLL_X_KEY ("MTK_ScrollX");
const juce::String MTK_KEY_OFFSET_KEY ("MTK_KeyOffset");
const juce::String MTK_VELOCITY_KEY ("MTK_Velocity");
const juce::String MTK_CONTROLS_SHOWING_KEY ("MTK_Controls_Showing");
const juce::String MTK_LAST_ZOOM_KEY ("MTK_LastZoom");
// ShoppingCart and ShowingCart are two keys that are easily confused; mixing them up would make
// one setting overwrite the other.
const juce::String SHOPPING_CART_KEY ("ShoppingCart");
const juce::String SHOWING_CART_KEY ("ShowingCart");
const juce::String CART_RECT_KEY ("CartRect");
const juce::String MODULE_NOTE_STYLE_KEY ("ModuleNoteStyle");

// The ending .jsa is that of a Java class-data sharing archive, which a Java runtime accepts only
// if it matches the runtime that wrote it.
const juce::String CLASS_ARCHIVE_FILE_NAME ("zephrin.jsa");

const juce::String MOVE_PRESETS_DIALOG_ID ("move-presets");
const juce::String INVALID_FOLDER_DIALOG_ID ("invalid_folder");
const juce::String DEL_CACHE_FILES_DIALOG_ID ("delCacheFiles");
const juce::String DEL_MODULE_FILES_DIALOG_ID ("delModuleFiles");
// The three literals join to one string with nothing put between them, so the space at the end of
// a piece is what keeps the words apart. The joined text is also what a translation has to match.
const juce::String DEL_MODULE_FILES_MESSAGE ("This will delete ALL module files you have downloaded.  The module files will automatically "
                                             "redownload afterwards, if you are connected to the Internet and are logged in to your "
                                             "Zephrin Zaviviv account.  Are you sure you want to proceed?");

const juce::String JACK_SERVER_STOPPED_DIALOG_ID ("jackServerStopped");
const juce::String JACK_SERVER_STOPPED_TITLE ("JACK Server Stopped");
// Serves as a signal as well as a text: the standalone program compares a device error with it for
// equality, and only on a match does it let go of the stopped device and show the dialog. The
// device code has to report exactly this string, untranslated; translation comes when the dialog
// is made.
const juce::String JACK_SERVER_STOPPED_MESSAGE ("The JACK server has stopped, and with it the sound of its devices.  Once it runs "
                                                "again, choose its device again on the Audio/MIDI page of the settings.");
const juce::String AUDIO_INPUTS_TURNED_OFF_KEY ("inputsTurnedOff");
