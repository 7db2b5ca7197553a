/*
 * Publishes a product to the store in four requests: the form fields, the icon, the placeholder
 * picture and the build file. StartPublishing fills the shared publishRequest record and wakes the
 * worker, whose Thread_Handle_Publishing opens the first request and, on each good reply, prepares
 * and opens the next one. The record's stage names the request under way, while its state tells
 * whether a request is idle, waiting to be opened or open. Progress, cancelling and status all go
 * through the same record, so only one publish can run at a time.
 */
#include "store/ZephrinWeb.h"

#include "core/ZephrinConstants.h"

namespace
{
    // No Content-Type line here: the pictures and the build go out as multipart bodies, for which
    // JUCE adds that header with its own boundary.
    const juce::String uploadHeaderSet { "Accept: application/json\r\n"
                                         "Authorization: Bearer {ACCESS TOKEN}\r\n" };

    /** The fields whose first complaint the store's rejection lists, in this order. */
    const char* const checkedFields[] = { "product_type", "product_type_id", "manufacturer_id", "name", "package_name", "class_name" };

    /** An id from the store's reply as one path segment: nothing in it can reach another path. */
    juce::String pathSegment (const juce::String& id)
    {
        // Dots are legal in an escaped parameter, so they are replaced afterwards; doing it first
        // would turn each "%2E" into "%252E". For example "a/.." becomes "a%2F%2E%2E".
        return juce::URL::addEscapeChars (id, true).replace (".", "%2E");
    }
}

void ZephrinWeb::StartPublishing (const juce::StringPairArray& form, const juce::File& buildFile,
                                  const juce::Image& icon, const juce::Image& placeholder, juce::Component* asking)
{
    const juce::ScopedLock sl (*this);
    auto& record = publishRequest;

    // A call during a running publish, or without a token, is ignored without any message; the
    // record keeps what it had.
    if (record.state != 0 || zephWebVars.accessToken.isEmpty())
        return;

    auto url = juce::URL::createWithoutParsing (GetBaseURL() + "/api/products");

    for (const auto& key : form.getAllKeys())
        url = url.withParameter (key, form[key]);

    record.askingComponent = Reconcile (asking);
    record.inputStream.reset();
    // Moved: JUCE's URL copy-assignment copies empty POST data from a null pointer.
    record.url = std::move (url);
    record.bUsePost = true;
    record.extraHeaders = BuildHeaders (uploadHeaderSet);
    record.statusCode = 0;
    record.responseHeaders.clear();
    record.errorText.clear();
    record.form = form;
    // Only the path is kept. The file is read when stage 4 uploads it, so it must stay in place
    // until then.
    record.buildFile = buildFile.getFullPathName();
    record.iconImage = icon;
    record.placeholderImage = placeholder;
    record.stage = 1;
    record.bCancelled = false;
    record.progress = 0.0;
    record.bFinished = false;
    record.productID.clear();
    record.editURL.clear();
    record.state = 1;
    WakeWorker();
}

// Only raises a flag: the progress callback stops an upload under way, and the worker's next pass
// releases the record. StartPublishing lowers it again.
void ZephrinWeb::CancelPublishing()
{
    publishRequest.bCancelled = true;
}

ZephrinWeb::TPublishStatus ZephrinWeb::GetPublishStatus()
{
    const juce::ScopedLock sl (*this);
    const auto& r = publishRequest;
    return { r.state, r.stage, r.statusCode, r.progress.load(), r.bFinished, r.productID, r.editURL, r.errorText };
}

// Called by JUCE while a body is being sent; returning false aborts the upload. Each stage owns a
// quarter of the bar: in stage 3, 50 of 200 bytes give 2 * 0.25 + 0.25 * 0.25 = 0.5625. A total of
// zero is skipped, which avoids dividing by it.
bool ZephrinWeb::MyPublishProgressCallback (void* context, int bytesSent, int totalBytes)
{
    auto* web = static_cast<ZephrinWeb*> (context);

    if (web == nullptr)
        return true;

    auto& record = web->publishRequest;

    if (record.bCancelled)
        return false;

    const auto stage = record.stage;

    if (stage >= 1 && stage <= 4 && totalBytes > 0)
        record.progress = (stage - 1) * 0.25 + 0.25 * juce::jlimit (0.0, 1.0, (double) bytesSent / (double) totalBytes);

    return true;
}

bool ZephrinWeb::OpenPublishRequest()
{
    // The client lock is held; OpenRecord releases it while the request is sent.
    publishUploading = true;
    const auto opened = OpenRecord (publishRequest);
    publishUploading = false;
    return opened;
}

// Advances the publish by at most one reply per call, so the worker has to call it repeatedly.
void ZephrinWeb::Thread_Handle_Publishing()
{
    auto& record = publishRequest;

    // Tested before anything is opened or read, so a cancel that falls between two uploads also
    // ends the publish, and it is not reported as a failure.
    if (record.state != 0 && record.bCancelled)
    {
        passMessages.addIfNotAlreadyThere (ZW_DONE_DOING_SOMETHING);
        ReleaseRecord (record);
        return;
    }

    if (record.state == 1)
    {
        passMessages.addIfNotAlreadyThere (ZW_PUSLISHING_START);

        if (! OpenPublishRequest())
        {
            juce::Logger::writeToLog ("Bad request for publish -> Possibly bad access token or no internet");
            return;
        }
    }

    if (record.state != 2 || record.inputStream == nullptr || record.statusCode == 0)
        return;

    // Copied because the record's own status is zeroed before the next upload, while the 401 test
    // at the end still needs this reply's value.
    const auto status = record.statusCode;
    juce::Logger::writeToLog ("Publish Status Code = " + juce::String (status) + " for url => " + record.url.toString (false));
    juce::var reply;
    const auto readable = ReadJsonReply (record, reply);

    if (status == 200 || status == 201)
    {
        if (record.stage == 1)
        {
            record.parsedReply = reply;
            const auto data = reply["data"];
            record.productID = data.getProperty ("id", {}).toString();
            record.editURL = data.getProperty ("edit_url", {}).toString();

            if (catalog != nullptr && data.isObject())
                catalog->UpdateOneItemCatalog (data);
        }

        const auto base = GetBaseURL() + "/api/products/" + pathSegment (record.productID);

        if (record.stage == 1 || record.stage == 2)
        {
            // The reply to stage 1 starts the icon as stage 2, and the reply to stage 2 starts the
            // placeholder as stage 3. The choice is stored first because the next line changes the
            // stage.
            const bool icon = record.stage == 1;
            record.stage = icon ? 2 : 3;
            const auto& picture = icon ? record.iconImage : record.placeholderImage;
            const juce::String field (icon ? "icon" : "placeholder");
            record.statusCode = 0;
            record.inputStream.reset();

            juce::MemoryOutputStream png;

            // An invalid picture leaves the stream empty; the upload still goes out, so the order
            // of stages stays the same.
            if (picture.isValid())
                juce::PNGImageFormat().writeImageToStream (picture, png);

            juce::Logger::writeToLog ("image is valid = " + juce::String (picture.isValid() ? "true" : "false")
                                      + " size = " + juce::String (picture.getWidth()) + " x " + juce::String (picture.getHeight()));
            record.extraHeaders = BuildHeaders (uploadHeaderSet);
            record.url = juce::URL::createWithoutParsing (base + "/" + field)
                             .withDataToUpload (field, field + ".png", png.getMemoryBlock(), "image/png");
        }
        else if (record.stage == 3)
        {
            record.stage = 4;
            record.statusCode = 0;
            record.inputStream.reset();
            record.url = juce::URL::createWithoutParsing (base + "/builds")
                             .withFileToUpload ("file", juce::File (record.buildFile), "application/octet-stream");
        }
        else if (record.stage == 4)
        {
            record.bFinished = true;
            passMessages.addIfNotAlreadyThere (ZW_PUBLISH_SUCCESS);
            ReleaseRecord (record);
            GetUserProducts (nullptr);
        }

        if (! record.bFinished)
        {
            juce::Logger::writeToLog ("Publish URL => " + record.url.toString (false));

            if (! OpenPublishRequest())
            {
                passMessages.addIfNotAlreadyThere (ZW_RESULT_NO_INTERNET);
                bConnectionFailure = true;
            }
        }
    }
    else
    {
        // Logged before errorText is overwritten below with the text meant for the user.
        juce::Logger::writeToLog ("Publish error => " + juce::String (readable ? juce::JSON::toString (reply, true) : record.errorText));
        auto text = "Error code: " + juce::String (status) + ". " + reply.getProperty ("message", {}).toString();
        // A reply without "errors" yields a void var, whose lookups below find neither list nor
        // string and add nothing.
        const auto errors = reply["errors"];

        for (const auto* field : checkedFields)
        {
            // The store sends a list of complaints per field; a plain text is taken as one.
            const auto complaints = errors.getProperty (field, {});

            if (auto* list = complaints.getArray())
                text += list->isEmpty() ? juce::String() : list->getFirst().toString();
            else if (complaints.isString())
                text += complaints.toString();
        }

        record.errorText = text;
        passMessages.addIfNotAlreadyThere (ZW_PUBLISH_FAILED);
        ReleaseRecord (record);
    }

    // A 401 has already been reported as a failed publish above; this additionally drops the token
    // and asks for a new login.
    if (status == 401)
        OnBadAccessToken (record.askingComponent.getComponent());
}
