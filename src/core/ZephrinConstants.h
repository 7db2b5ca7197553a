#pragma once

#include <juce_core/juce_core.h>

// Texts that several classes must spell alike: action messages, fixed names, query fragments.
// Listeners compare messages exactly, so a text is defined here once and used by name.


// Action messages between subsystems
extern const juce::String SHOPPING_CART_CHANGED;
extern const juce::String SHOWING_DROP_PRESETS;
extern const juce::String HIDING_DROP_PRESETS;
extern const juce::String PDB_UPDATE_EVERYTHING;
extern const juce::String ZOOM_CHANGE;
extern const juce::String PREFS_CHANGED_MESSAGE;
extern const juce::String ZM_SAVED_PRESET;
extern const juce::String ZM_SOUND_PLAYED;
extern const juce::String ZM_SOUND_STOPPED;

// Status and result messages of the web-service client
extern const juce::String ZW_RESULT_LOGGED_IN;
extern const juce::String ZW_RESULT_LOGIN_FAILED;
extern const juce::String ZW_CHECKING_LOGIN;
extern const juce::String ZW_RESULT_NO_INTERNET;
extern const juce::String ZW_LOGIN_WINDOW_CLOSED;
extern const juce::String ZW_LOGGING_IN;
extern const juce::String ZW_REFRESHING_FROM_SERVER;
extern const juce::String ZW_GOT_USER_INFO;
extern const juce::String ZW_RETRIEVING_USER_PRODUCTS;
extern const juce::String ZW_USER_PRODUCTS_SUCCESS;
extern const juce::String ZW_USER_PRODUCTS_FAIL;
extern const juce::String ZW_RETRIEVING_USER_STORE_VIEW;
extern const juce::String ZW_USER_STORE_VIEW_SUCCESS;
extern const juce::String ZW_USER_STORE_VIEW_FAIL;
extern const juce::String ZW_RETRIEVING_CATALOG;
extern const juce::String ZW_CATALOG_SUCCESS;
extern const juce::String ZW_CATALOG_FAIL;
extern const juce::String ZW_DOWNLOADING_IMAGE;
extern const juce::String ZW_DOWNLOADING_SOUND;
extern const juce::String ZW_DOWNLOADING_PRODUCT;
extern const juce::String ZW_ALL_PRODUCTS_DOWNLOADED;
extern const juce::String ZW_DONE_DOING_SOMETHING;
extern const juce::String ZW_PUSLISHING_START;
extern const juce::String ZW_PUBLISH_SUCCESS;
extern const juce::String ZW_PUBLISH_FAILED;

// Prefixes: the sender appends an identifier
extern const juce::String ZM_IMAGE_DOWNLOADED;
extern const juce::String ZM_SOUND_DOWNLOADED;
extern const juce::String ZM_PRODUCT_DOWNLOADED;
extern const juce::String ZM_BUYING_PRODUCT;
extern const juce::String ZM_BOUGHT_PRODUCT;
extern const juce::String ZM_PURCHASE_PRODUCT_FAILED;
extern const juce::String ZM_PRODUCT_REVIEW;
extern const juce::String ZM_PRODUCT_DOWNLOAD_FAILED;

// Other messages of the web-service client
extern const juce::String ZM_PREPARING_MODULES;
extern const juce::String ZM_CART_PRICE;
extern const juce::String ZM_CART_CONTENTS;
extern const juce::String ZM_NOTIFICATION_RECEIVED;
extern const juce::String ZW_USER_INFO_FAIL;

// What the library tabs and the status strip tell of the store's failures (translated when shown);
// "{status}", "{why}", "{count}" and "{name}" are replaced by what happened
extern const juce::String STORE_NOT_REACHED;
extern const juce::String STORE_NOT_LOGGED_IN;
extern const juce::String STORE_PRESS_REFRESH;
extern const juce::String STORE_DID_NOT_ANSWER;
extern const juce::String STORE_ACCOUNT_UNREADABLE;
extern const juce::String STORE_CATALOG_FAILED;
extern const juce::String STORE_PRODUCTS_FAILED;
extern const juce::String STORE_FAILED_STATUS;
extern const juce::String STORE_FAILED_NOT_JSON;
extern const juce::String STORE_FAILED_UNREACHABLE;
extern const juce::String STORE_FAILED_CUT_SHORT;
extern const juce::String STORE_FAILED_TOO_LONG;
extern const juce::String STORE_FAILED_PAGE_TOO_LARGE;
extern const juce::String STORE_FAILED_WRONG_PAGE;
extern const juce::String STORE_FAILED_TOO_MANY_PAGES;
extern const juce::String STRIP_DOWNLOADS_FAILED;
extern const juce::String FINISH_INSTALL_NOT_INSTALLED;

// Query fragments of the web-service client

// Names of the preset system
extern const juce::String PD_USER_PRESET_FOLDER;
extern const juce::String PD_MODULE_PRESET_FOLDER_NAME;
extern const juce::String FACTORY_PRESET_FOLDER;
extern const juce::String ALL_CATEGORY;
extern const juce::String RECENT_CATEGORY;
extern const juce::String FAVORITE_CATEGORY;
extern const juce::String COLLECTION_ALL;
extern const juce::String STANDALONE_LAST_STATE_PRESET;

// Messages of the preset browser: its header to its panel, the preset manager to its listeners
extern const juce::String PRESET_LOADED;
extern const juce::String SEARCH_CHANGED;
extern const juce::String SEARCH_COLLECTION_CHANGED;
extern const juce::String SHOW_PRESETS_ALL;
extern const juce::String SHOW_PRESETS_FX;
extern const juce::String SHOW_PRESETS_INSTS;
extern const juce::String SHOW_VARIATIONS;
extern const juce::String HIDE_VARIATIONS;
extern const juce::String REFRESH_PRESETS;

// Texts of the library tag editor
extern const juce::String ITEMS_DIFFER_SHOW_VARIOUS;
extern const juce::String ADD_NEW_CATEGORY;
extern const juce::String SET_TO_DEFAULT;

// Store product identifiers of the software-update check
extern const juce::String ZEPHRIN_MAC_PRODUCT_ID;
extern const juce::String ZEPHRIN_WINDOWS_PRODUCT_ID;
extern const juce::String PANELWRIGHT_MAC_PRODUCT_ID;
extern const juce::String PANELWRIGHT_WINDOWS_PRODUCT_ID;

// Names used by widgets and panels
extern const juce::String DEFAULT_STYLE;
extern const juce::String SNAP_PREFIX;
extern const juce::String ZM_SERVER_API_STRING;
extern const juce::String ZM_ECOSYSTEM_STRING;

/** Skin item type names, indexed by type number; index 0 is the empty type. */
extern const juce::String skinTypeNames[5];

/** Column titles of the controller-mapping table, in column order. */
extern const juce::String CMTC_ColNames[6];


// Undo step names of the variations
extern const juce::String UNDO_ADD_VARIATION;
extern const juce::String UNDO_REMOVE_VARIATION;

// Names used by the module services
extern const juce::String MODULE_MESSAGE_BOX_NAME;
extern const juce::String MODULE_FOLDER_PROPERTY;
extern const juce::String UNKNOWN_MODULE_MAKER;
extern const juce::String SHOW_MENU_LOG_PREFIX;
// The control context menu: item texts by row (id = row + 1; empty rows are separators), the
// texts that replace or name its choices, and the "Unlearn All" question
extern const juce::String CONTROL_MENU_ITEMS[11];
extern const juce::String CONTROL_MENU_STOP_LEARNING;
extern const juce::String CONTROL_MENU_NONE;
extern const juce::String UNDO_EDIT_VALUE;
extern const juce::String UNDO_MIDI_LEARN;
extern const juce::String UNDO_UNLEARN_MIDI;
extern const juce::String UNDO_REMOVE_ASSIGNED_PARAMETER;
extern const juce::String UNDO_SET_ASSIGNED_PARAMETER;
extern const juce::String UNDO_UNLEARN_ALL;
extern const juce::String UNDO_UNLEARN_PERFORMANCE_ASSIGNMENTS;
extern const juce::String UNDO_UNLEARN_PERFORMANCE_CONTROL;
extern const juce::String UNDO_LEARN_PERFORMANCE_CONTROL;
extern const juce::String UNLEARN_ALL_DIALOG_ID;
extern const juce::String MISSING_MODULES_DIALOG_ID;
extern const juce::String UNLEARN_ALL_TITLE;
extern const juce::String UNLEARN_ALL_MESSAGE;

// Limits of decoded pictures: the pixels of one picture, and those one decode may produce in all
// (a header may claim 65535 x 65535 pixels, and every partial GIF frame is a copy of the screen)
constexpr juce::int64 MAX_PICTURE_PIXELS = 4096 * 4096;
constexpr juce::int64 MAX_DECODED_PIXELS = 32 * 1024 * 1024;
/** The image property saying that a transparent colour was in force for a decoded picture. */
extern const juce::String ORIGINAL_IMAGE_HAD_ALPHA;

// Control undo steps: a knob, slider or switch change ("Set"), a toggle press ("Push")
extern const juce::String UNDO_SET_CONTROL;
extern const juce::String UNDO_PUSH_CONTROL;

// What hosts see of the plug-in
extern const juce::String HOST_PROGRAM_NAME;
extern const juce::String AUTO_PARAMETER_ID_PREFIX;

// Buses: undo step names, menu and dialog texts, the preset keys
extern const juce::String UNDO_SET_BUS;
extern const juce::String UNDO_EDIT_BUS;
extern const juce::String UNDO_REMOVE_BUS;
extern const juce::String UNDO_CONVERT_BUS_TO_CABLES;
extern const juce::String BUS_TYPE_NAMES[3];
extern const juce::String BUS_MENU_ASSIGN_PREFIX;
extern const juce::String BUS_MENU_ASSIGN_SUFFIX;
extern const juce::String BUS_MENU_OFF;
extern const juce::String BUS_MENU_ADD_NEW;
extern const juce::String BUS_MENU_CONVERT;
extern const juce::String BUS_MENU_EDIT;
extern const juce::String BUS_MENU_DELETE;
extern const juce::String BUS_TOOLTIP_PREFIX;
extern const juce::String BUS_ASSIGNMENT_KEY_SUFFIX;
extern const juce::String BUS_MANAGER_NODE;
extern const juce::String BUS_DIALOG_ADD_TITLE;
extern const juce::String BUS_DIALOG_EDIT_TITLE;
extern const juce::String BUS_DIALOG_ID;
/** Column titles of the bus table, in column order. */
extern const juce::String BT_ColNames[4];

// In-window dialogs: the rack view's broadcasts around a modal frame, the close button's name,
// the message box's log prefix, child names and default button texts (translated when shown)
extern const juce::String SAFEDIALOG_SHOWING;
extern const juce::String SAFEDIALOG_CLOSING;
extern const juce::String SAFEDIALOG_CLOSE_BUTTON_NAME;
extern const juce::String MSGDLG_LOG_PREFIX;
extern const juce::String MSGDLG_BODY_SEPARATOR;
extern const juce::String MSGDLG_TEXT_INPUT_NAME;
extern const juce::String MSGDLG_LIST_NAME;
extern const juce::String MSGDLG_OK;
extern const juce::String MSGDLG_CANCEL;
extern const juce::String MSGDLG_YES;
extern const juce::String MSGDLG_NO;
/** The rack view's component ID, by which dialogs find it under the window. */
extern const juce::String RACK_VIEW_COMPONENT_ID;

// Patching by mouse: undo steps and the items of the jack and multi-jack menus
extern const juce::String UNDO_CONNECT_CABLE;
extern const juce::String UNDO_SET_CABLE_COLOR;
extern const juce::String UNDO_DISCONNECT_CABLE;
extern const juce::String UNDO_DISCONNECT_CABLES;
extern const juce::String JACK_MENU_SET_GLOBAL_CABLE_COLOR;

// The preset properties of a curve editor's control points, after the widget's name
extern const juce::String CURVE_CTRL1_X_SUFFIX;
extern const juce::String CURVE_CTRL1_Y_SUFFIX;
extern const juce::String CURVE_CTRL2_X_SUFFIX;
extern const juce::String CURVE_CTRL2_Y_SUFFIX;

// The line logged when a module tries to put a jack into a viewport
extern const juce::String VIEWPORT_JACK_REFUSED;

// The search field: child names, the hint and the clear button's tooltip (both translated)
extern const juce::String SEARCH_EDITOR_NAME;
extern const juce::String SEARCH_HINT_NAME;
extern const juce::String SEARCH_CLEAR_NAME;
extern const juce::String SEARCH_HINT_TEXT;
extern const juce::String SEARCH_CLEAR_TOOLTIP;

// Note tapes on modules: the style and text of a new tape, and the names of their undo steps
extern const juce::String DEFAULT_NOTE_TEXT;
extern const juce::String NOTE_UNDO_EDIT;
extern const juce::String NOTE_UNDO_ADD;
extern const juce::String NOTE_UNDO_REMOVE;
extern const juce::String NOTE_UNDO_REMOVE_ALL;
extern const juce::String MODULE_NOTES_NODE;

// Drags in the rack and saved cabinets
extern const juce::String LIBRARY_MODULE_DRAG_PREFIX;
extern const juce::String CABINET_DRAG_PREFIX;
extern const juce::String CATALOG_LOCAL_UPDATE;
extern const juce::String PARTIAL_CATALOG_READY;
extern const juce::String CATALOG_READY;
extern const juce::String INITIATED_USER_DOWNLOADS;
extern const juce::String SAVED_CABINET_EXTENSION;
extern const juce::String SAVE_CABINET_FAILED_DIALOG_ID;
extern const juce::String SAVE_CABINET_FAILED_TITLE;
extern const juce::String SAVE_CABINET_NAME_REFUSED;
extern const juce::String SAVE_CABINET_WRITE_FAILED;
/** ext4 and most Linux file systems end a file name at this many bytes. */
constexpr int MAX_FILE_NAME_BYTES = 255;

// Why a file the user keeps could not be written, as the user is told (translated when shown)
extern const juce::String FILE_WRITE_NO_SPACE;
extern const juce::String FILE_WRITE_TOO_LARGE;
extern const juce::String FILE_WRITE_READ_ONLY;
extern const juce::String FILE_WRITE_NO_PERMISSION;
extern const juce::String FILE_WRITE_NO_FOLDER;
extern const juce::String FILE_WRITE_DISK_ERROR;
extern const juce::String FILE_WRITE_NOT_WHOLE;
extern const juce::String FILE_WRITE_OTHER;

// Saving a preset: the notice that it could not be written
extern const juce::String SAVE_PRESET_FAILED_DIALOG_ID;
extern const juce::String SAVE_PRESET_FAILED_TITLE;
extern const juce::String SAVE_PRESET_WRITE_FAILED;

// The module info box: its dialog id, captions and fixed texts (translated when shown)
extern const juce::String ABOUT_MODULE_DIALOG_ID;
extern const juce::String ABOUT_NAME_CAPTION;
extern const juce::String ABOUT_BUILD_CAPTION;
extern const juce::String ABOUT_AUTHOR_CAPTION;
extern const juce::String ABOUT_COPYRIGHT_CAPTION;
extern const juce::String ABOUT_DESCRIPTION_CAPTION;
extern const juce::String ABOUT_WEB_PAGE_LINK;
extern const juce::String ABOUT_WEB_PAGE_TOOLTIP;
extern const juce::String ABOUT_UNKNOWN_BUILD;
extern const juce::String ABOUT_VALUE_PLACEHOLDER;

// Cabinet and module menus: undo step names, dialogs and module presets
extern const juce::String UNDO_ADD_EMPTY_CABINET;
extern const juce::String UNDO_DUPLICATE_CABINET;
extern const juce::String UNDO_REMOVE_CABINET;
extern const juce::String UNDO_CHANGE_BYPASS;
extern const juce::String UNDO_LOAD_MODULE_PRESET;
extern const juce::String SAVE_CABINET_DIALOG_ID;
extern const juce::String SAVE_CABINET_DIALOG_TITLE;
extern const juce::String SAVE_OVER_EXISTING_DIALOG_ID;
extern const juce::String SAVE_OVER_EXISTING_TITLE;
extern const juce::String SAVE_OVER_EXISTING_MESSAGE;
extern const juce::String SAVE_MODULE_PRESET_DIALOG_ID;
extern const juce::String SAVE_MODULE_PRESET_TITLE;
extern const juce::String SAVE_MODULE_PRESET_MESSAGE;
extern const juce::String SAVE_MODULE_PRESET_BUTTON;
extern const juce::String SAVE_MODULE_PRESET_FAILED_DIALOG_ID;
extern const juce::String SAVE_MODULE_PRESET_NAME_REFUSED;
extern const juce::String SAVE_MODULE_PRESET_WRITE_FAILED;
extern const juce::String MODULE_PRESET_EXTENSION;
extern const juce::String MODULE_PRESET_TREE_TYPE;

// The I/O and perform panels' own controls: widget names, menu and dialog texts, help pages
extern const juce::String DOCUMENTATION_HOST;
extern const juce::String IO_PANEL_HELP_PATH;
extern const juce::String PERFORM_PANEL_HELP_PATH;
extern const juce::String IO_SAVE_VARIATION_BUTTON;
extern const juce::String IO_VARIATION_SELECTOR_BUTTON;
extern const juce::String IO_RECORD_FOLDER_BUTTON;
extern const juce::String VARIATION_MENU_MANAGE;
extern const juce::String RECORDING_FOLDER_CHOOSER_TITLE;
extern const juce::String RECORDING_FOLDER_TOO_LONG_DIALOG_ID;
extern const juce::String RECORDING_FOLDER_TOO_LONG_TITLE;
extern const juce::String RECORDING_FOLDER_TOO_LONG;
extern const juce::String VARIATIONS_DIALOG_ID;
extern const juce::String VARIATIONS_DIALOG_TITLE;
extern const juce::String SAVE_VARIATION_DIALOG_ID;
extern const juce::String SAVE_VARIATION_TITLE;
extern const juce::String SAVE_VARIATION_MESSAGE;
extern const juce::String SAVE_VARIATION_DEFAULT_NAME;
extern const juce::String OVERWRITE_VARIATION_DIALOG_ID;
extern const juce::String OVERWRITE_VARIATION_TITLE;
extern const juce::String OVERWRITE_VARIATION_MESSAGE;
extern const juce::String PERFORM_KNOB_PREFIX;
extern const juce::String PERFORM_BUTTON_PREFIX;
extern const juce::String PERFORM_KNOB_LABEL_PREFIX;
extern const juce::String PERFORM_BUTTON_LABEL_PREFIX;
extern const juce::String PERFORM_VALUE_SUFFIX;
extern const juce::String UNDO_EDIT_PERFORM_NAME;
extern const juce::String VARIATION_DELETE_DIALOG_ID;
extern const juce::String VARIATION_DELETE_TITLE;
extern const juce::String VARIATIONS_DELETE_TITLE;
extern const juce::String VARIATION_DELETE_MESSAGE;
extern const juce::String VARIATIONS_DELETE_MESSAGE;
extern const juce::String VARIATION_LEARN_TEXT;
extern const juce::String VARIATION_STOP_TEXT;
extern const juce::String MAPPING_TYPE_PERFORM;
extern const juce::String UNDO_MOVE_VARIATION;
extern const juce::String UNDO_RENAME_VARIATION;
extern const juce::String DIALOG_OK_TEXT;

// Rack commands: names, descriptions and categories
extern const juce::String CMD_ADD_EMPTY_CABINET_NAME;
extern const juce::String CMD_ADD_EMPTY_CABINET_DESCRIPTION;
extern const juce::String CMD_SELECT_ALL_MODULES_NAME;
extern const juce::String CMD_SELECT_ALL_MODULES_DESCRIPTION;
extern const juce::String CMD_REMOVE_SELECTED_MODULES_NAME;
extern const juce::String CMD_REMOVE_SELECTED_MODULES_DESCRIPTION;
extern const juce::String CMD_ADD_LABEL_NAME;
extern const juce::String CMD_ADD_LABEL_DESCRIPTION;
extern const juce::String CMD_RANDOMIZE_MODULE_NAME;
extern const juce::String CMD_RANDOMIZE_MODULE_DESCRIPTION;
extern const juce::String CMD_CATEGORY_CABINETS;
extern const juce::String CMD_CATEGORY_MODULES;
extern const juce::String UNDO_ADD_CABINET;

// The add-module menu, the cart and the keyboard window
extern const juce::String ADD_MODULE_MENU_FAVORITES;
extern const juce::StringPairArray& ModuleCategoryPlurals();
extern const juce::String SHOPPING_CART_TITLE;
extern const juce::String MTK_TITLE;
extern const juce::String MTK_RECT_KEY;
extern const juce::String MTK_DIALOG_ID;
extern const juce::String MTK_CONTENT_RECT_KEY;
extern const juce::String MTK_SHOWING_KEY;
extern const juce::String MTK_OCTAVE_KEY;
extern const juce::String MTK_SCROLL_X_KEY;
extern const juce::String MTK_KEY_OFFSET_KEY;
extern const juce::String MTK_VELOCITY_KEY;
extern const juce::String MTK_CONTROLS_SHOWING_KEY;
extern const juce::String MTK_LAST_ZOOM_KEY;
extern const juce::String SHOPPING_CART_KEY;
extern const juce::String SHOWING_CART_KEY;
extern const juce::String CART_RECT_KEY;
extern const juce::String MODULE_NOTE_STYLE_KEY;

// The class-data archive of zephrin.jar, made by the install step beside the jar
extern const juce::String CLASS_ARCHIVE_FILE_NAME;

// The settings dialog's questions and messages
extern const juce::String MOVE_PRESETS_DIALOG_ID;
extern const juce::String INVALID_FOLDER_DIALOG_ID;
extern const juce::String DEL_CACHE_FILES_DIALOG_ID;
extern const juce::String DEL_MODULE_FILES_DIALOG_ID;
extern const juce::String DEL_MODULE_FILES_MESSAGE;

// The standalone program's audio devices: the notice of a JACK server that stopped, and the key
// of the kept device set-up that says the user turned the inputs off
extern const juce::String JACK_SERVER_STOPPED_DIALOG_ID;
extern const juce::String JACK_SERVER_STOPPED_TITLE;
extern const juce::String JACK_SERVER_STOPPED_MESSAGE;
extern const juce::String AUDIO_INPUTS_TURNED_OFF_KEY;
