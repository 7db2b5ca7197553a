/*
 * Finds the URIs of the plug-ins that an LV2 bundle declares, reading as much of the Turtle in its
 * manifest as that needs. The tokeniser cuts the text into tokens, and pluginUrisIn follows them
 * as subject, predicate and object, keeping the subjects whose type is the LV2 plug-in class.
 * Relative IRIs are completed with the bundle's own URL.
 */
#include "media/Lv2Manifest.h"

namespace
{
const juce::String rdfType ("http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
const juce::String lv2Plugin ("http://lv2plug.in/ns/lv2core#Plugin");

/** One token of Turtle: an IRI (text holds it), a prefixed name or keyword, a literal, or a
    punctuation character. */
struct Token
{
    // A default Token has the kind end, so returning {} from next() signals the end of the text.
    enum Kind { iri, name, literal, punctuation, end };
    Kind kind = end;
    juce::String text;
};

// Holds a pointer into the source string, not a copy, so that string must outlive the tokeniser.
class Tokeniser
{
public:
    explicit Tokeniser (const juce::String& source) : text (source.getCharPointer()) {}

    Token next()
    {
        skipSpaceAndComments();
        const auto c = *text;

        if (c == 0)
            return {};

        if (c == '<')
            return delimited (Token::iri, '>');

        if (c == '"' || c == '\'')
            return literal (c);

        if (juce::String (".;,[]()").containsChar (c))
        {
            ++text;
            return { Token::punctuation, juce::String::charToString (c) };
        }

        juce::String word;

        // For "ex:v1.2 ." this reads "ex:v1.2", as a digit follows the inner full stop. For
        // "ex:amp." at the end of a line it stops at "ex:amp" and leaves the full stop to be read
        // as punctuation.
        while (*text != 0 && ! juce::CharacterFunctions::isWhitespace (*text)
               && ! juce::String ("<\";,[]()").containsChar (*text))
        {
            // A full stop ends a name unless more of the name follows it.
            if (*text == '.' && ! isNameChar (text[1]))
                break;

            word += *text;
            ++text;
        }

        // Keeps next() moving: a call that consumed nothing would return the same empty token
        // forever.
        if (word.isEmpty())
            ++text;

        return { Token::name, word };
    }

private:
    static bool isNameChar (juce::juce_wchar c)
    {
        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
    }

    void skipSpaceAndComments()
    {
        for (;;)
        {
            while (juce::CharacterFunctions::isWhitespace (*text))
                ++text;

            if (*text != '#')
                return;

            while (*text != 0 && *text != '\n')
                ++text;
        }
    }

    Token delimited (Token::Kind kind, juce::juce_wchar close)
    {
        ++text;
        juce::String body;

        while (*text != 0 && *text != close)
            body += text.getAndAdvance();

        // An unclosed IRI runs to the end of the text; the terminating zero must not be stepped
        // over.
        if (*text != 0)
            ++text;

        return { kind, body };
    }

    // The contents are dropped, as no literal is ever compared. They still have to be scanned, or
    // a full stop or semicolon inside a description would be taken for the end of a statement.
    Token literal (juce::juce_wchar quote)
    {
        // An empty literal "" followed by a space is not triple: the third character differs, so
        // one quote is skipped and the loop ends at the second.
        const bool triple = text[1] == quote && text[2] == quote;
        text += triple ? 3 : 1;

        while (*text != 0)
        {
            // Skips the backslash together with the character after it, so an escaped quote does
            // not close the literal.
            if (*text == '\\' && text[1] != 0)
            {
                text += 2;
                continue;
            }

            if (*text == quote && (! triple || (text[1] == quote && text[2] == quote)))
            {
                text += triple ? 3 : 1;
                break;
            }

            ++text;
        }

        // A language tag or a datatype may follow; the datatype's IRI is read as its own token
        // and ignored as an object.
        if (*text == '@')
            while (*text != 0 && ! juce::CharacterFunctions::isWhitespace (*text) && ! juce::String (".;,])").containsChar (*text))
                ++text;
        else if (*text == '^' && text[1] == '^')
            text += 2;

        return { Token::literal, {} };
    }

    juce::String::CharPointerType text;
};

// Completes an IRI by plain appending, so base has to end with its separator: "#mono" on a base
// ending in "amp.lv2/" gives "amp.lv2/#mono".
juce::String resolve (const juce::String& iri, const juce::String& base)
{
    return Lv2Manifest::hasUriScheme (iri) ? iri : base + iri;
}
}

// True when a letter, then only letters, digits, '+', '-' or '.', come before the first colon.
// "urn:x" passes; "9p:x", ":x" and text without a colon do not.
bool Lv2Manifest::hasUriScheme (const juce::String& text)
{
    const auto colon = text.indexOfChar (':');

    if (colon < 1 || ! juce::CharacterFunctions::isLetter (text[0]))
        return false;

    for (int i = 1; i < colon; ++i)
        if (! (juce::CharacterFunctions::isLetterOrDigit (text[i]) || text[i] == '+' || text[i] == '-' || text[i] == '.'))
            return false;

    return true;
}

// Takes the bundle directory itself or a path directly inside it, such as "amp.lv2/amp.so".
// Anything deeper, or a directory without a manifest, gives an empty File.
juce::File Lv2Manifest::bundleOf (const juce::File& path)
{
    for (const auto& candidate : { path, path.getParentDirectory() })
        if (candidate.isDirectory() && candidate.getFileName().endsWithIgnoreCase (".lv2")
            && candidate.getChildFile ("manifest.ttl").existsAsFile())
            return candidate;

    return {};
}

juce::StringArray Lv2Manifest::pluginUris (const juce::File& bundle)
{
    const auto manifest = bundle.getChildFile ("manifest.ttl");

    // The size is checked before reading, which bounds the memory that a manifest can take.
    if (! manifest.existsAsFile() || manifest.getSize() > maxBytes)
        return {};

    juce::FileInputStream stream (manifest);

    if (! stream.openedOk())
        return {};

    return pluginUrisIn (stream.readString(), juce::URL (bundle).toString (false) + "/");
}

juce::StringArray Lv2Manifest::pluginUrisIn (const juce::String& turtle, const juce::String& base)
{
    Tokeniser tokens (turtle);
    juce::StringPairArray prefixes;
    juce::StringArray result;

    // Gives the full IRI of a token, or an empty string for literals, names without a colon and
    // prefixes not declared so far. The empty prefix is accepted even when undeclared, leaving
    // just the part after the colon.
    auto expand = [&prefixes, &base] (const Token& token) -> juce::String
    {
        if (token.kind == Token::iri)
            return resolve (token.text, base);

        if (token.kind != Token::name)
            return {};

        if (token.text == "a")
            return rdfType;

        const auto colon = token.text.indexOfChar (':');

        if (colon < 0)
            return {};

        const auto prefix = token.text.substring (0, colon);
        return prefixes.containsKey (prefix) || prefix.isEmpty() ? prefixes[prefix] + token.text.substring (colon + 1) : juce::String();
    };

    enum class Expect { subject, predicate, object };
    auto expect = Expect::subject;
    juce::String subject, predicate;
    // Counts open brackets. In "ex:amp a lv2:Plugin ; ex:port [ a ex:In ; ex:n 1 ] ." the
    // semicolon inside the brackets is met at depth 1 and leaves expect alone; the final full
    // stop, at depth 0, starts a new subject.
    int depth = 0;

    for (auto token = tokens.next(); token.kind != Token::end; token = tokens.next())
    {
        if (token.kind == Token::name && (token.text == "@prefix" || token.text.equalsIgnoreCase ("PREFIX")))
        {
            auto name = tokens.next();
            auto iri = tokens.next();

            // The name token still carries its colon, as in "lv2:", which is cut off for the key.
            if (name.kind == Token::name && iri.kind == Token::iri)
                prefixes.set (name.text.upToFirstOccurrenceOf (":", false, false), resolve (iri.text, base));

            // Only the "@prefix" form ends with a full stop. Reading one more token after "PREFIX"
            // would swallow the start of the next statement.
            if (token.text == "@prefix")
                tokens.next();

            continue;
        }

        if (token.kind == Token::punctuation)
        {
            const auto c = token.text[0];

            if (c == '[' || c == '(')
                ++depth;
            else if ((c == ']' || c == ')') && depth > 0)
                --depth;
            else if (depth == 0 && c == '.')
                expect = Expect::subject;
            else if (depth == 0 && c == ';')
                expect = Expect::predicate;
            else if (depth == 0 && c == ',')
                expect = Expect::object;

            // A blank node or list in object place stands for one object.
            if (depth == 0 && (c == ']' || c == ')') && expect == Expect::object)
                expect = Expect::object;

            continue;
        }

        // Without this, a type given inside a blank node would be taken as the type of the outer
        // subject.
        if (depth > 0)
            continue;

        switch (expect)
        {
            case Expect::subject:   subject = expand (token); expect = Expect::predicate; break;
            case Expect::predicate: predicate = expand (token); expect = Expect::object; break;
            // The state stays at object until punctuation changes it, so in "a doap:Project,
            // lv2:Plugin" both objects are tested against the same subject and predicate.
            case Expect::object:
                // A subject that could not be expanded is empty and is left out. One typed as a
                // plug-in in several statements is listed once, at its first place.
                if (predicate == rdfType && expand (token) == lv2Plugin && subject.isNotEmpty())
                    result.addIfNotAlreadyThere (subject);
                break;
        }
    }

    return result;
}
