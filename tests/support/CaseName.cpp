/*
 * Builds the name in one pass over the characters, with two flags carrying what the dropped ones
 * meant for the next letter or digit.
 */
#include "support/CaseName.h"

#include <cctype>

std::string CaseName::from (const std::string& description)
{
    // An index past the end counts as no digit, so looking at i + 1 needs no check.
    const auto isDigit = [&] (size_t i) { return i < description.size() && std::isdigit ((unsigned char) description[i]) != 0; };
    const auto isAlnum = [&] (size_t i) { return i < description.size() && std::isalnum ((unsigned char) description[i]) != 0; };

    std::string name;
    bool wordStart = true;
    bool separatedAfterDigit = false;

    for (size_t i = 0; i < description.size(); ++i)
    {
        const auto c = (unsigned char) description[i];

        if (std::isalnum (c) != 0)
        {
            // "1-2" gives "1_2", not "12".
            if (separatedAfterDigit && std::isdigit (c) != 0)
                name += '_';

            name += wordStart ? (char) std::toupper (c) : (char) c;
            wordStart = false;
            separatedAfterDigit = false;
        }
        else if (c == '-' && isDigit (i + 1) && (i == 0 || ! isAlnum (i - 1)))
        {
            name += "Minus";
            wordStart = false;
            separatedAfterDigit = false;
        }
        else if (c == '\'')
        {
            continue;
        }
        else if (c == '.' && i > 0 && isDigit (i - 1) && isDigit (i + 1))
        {
            name += '_';
        }
        else
        {
            // Stays set over several dropped characters, so "3 / 4" still gives "3_4".
            separatedAfterDigit = separatedAfterDigit || (i > 0 && isDigit (i - 1));
            wordStart = true;
        }
    }

    return name;
}
