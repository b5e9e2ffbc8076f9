#pragma once

// Switches the process to a locale whose decimal separator is a comma, the
// situation of a plug-in whose host called setlocale(). Uses an installed
// de_DE.UTF-8 when there is one (scripts/install-deps.sh generates it),
// otherwise generates it with localedef into the test's temporary folder. On
// Windows the C library's German locale, which every system has.

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace QuarnetTest
{

class CommaLocale
{
public:
    CommaLocale() : previousGlobal(std::locale())
    {
        const char* old = std::setlocale(LC_ALL, nullptr);
        previous = old != nullptr ? old : "C";
        active = trySet() || (generate() && trySet());
        if (active)
            setGlobal();
    }

    ~CommaLocale()
    {
        std::locale::global(previousGlobal);
        std::setlocale(LC_ALL, previous.c_str());
    }

    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    // False when no comma locale could be installed or generated.
    bool isActive() const { return active; }

    static const char* unavailableMessage()
    {
        return "no comma-decimal locale (de_DE.UTF-8) is installed and localedef could not generate one; "
               "run scripts/install-deps.sh";
    }

private:
    static bool trySet()
    {
#ifdef _WIN32
        for (const char* name : {"German_Germany.1252", "de-DE"})
#else
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8"})
#endif
        {
            if (std::setlocale(LC_ALL, name) != nullptr)
            {
                const std::lconv* conv = std::localeconv();
                if (conv != nullptr && std::strcmp(conv->decimal_point, ",") == 0)
                    return true;
            }
        }
        return false;
    }

    // Hosts may also replace the C++ global locale, which every new stream
    // takes up: number text must not follow that either. A facet of our own
    // (no locale files are loaded for it) makes its decimal point a comma.
    struct CommaDecimalPoint : std::numpunct<char>
    {
        char do_decimal_point() const override { return ','; }
    };

    static void setGlobal() { std::locale::global(std::locale(std::locale::classic(), new CommaDecimalPoint)); }

    static bool generate()
    {
#ifdef _WIN32
        return false;
#else
        const char* tmp = std::getenv("TMPDIR");
        const std::string root = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/quarnet-locales";
        const std::string target = root + "/de_DE.UTF-8";
        struct stat info;
        if (stat((target + "/LC_NUMERIC").c_str(), &info) != 0)
        {
            mkdir(root.c_str(), 0755);
            const std::string command = "localedef -i de_DE -f UTF-8 '" + target + "' >/dev/null 2>&1";
            if (std::system(command.c_str()) != 0 && stat((target + "/LC_NUMERIC").c_str(), &info) != 0)
                return false;
        }
        setenv("LOCPATH", root.c_str(), 1);
        return true;
#endif
    }

    std::locale previousGlobal;
    std::string previous;
    bool active = false;
};

} // namespace QuarnetTest
