// Number texts and parsing stay those of the C locale after the process
// locale has been set to one that writes a decimal comma, as the window
// toolkit does from the environment.
#include <gtest/gtest.h>

#include <locale.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "RunProgram.h"
#include "lang/Character.h"
#include "lang/JavaUString.h"
#include "lang/Number.h"
#include "lang/StringBuffer.h"
#include "lang/UnicodeString.h"

namespace NumberLocaleTestLocal {

extern char** environ;

namespace {

std::string str(const String& s) { return std::string(s.c_str(), s.length()); }

// Makes name the process locale when it writes a decimal comma.
bool selectDecimalComma(const char* name) {
    if (setlocale(LC_ALL, name) && std::strcmp(localeconv()->decimal_point, ",") == 0) return true;
    setlocale(LC_ALL, "C");
    return false;
}

// Makes the process locale a German one as installed, or else one compiled
// into a folder of our own from the system's locale sources (found through
// LOCPATH); the C locale comes back at the end.
class DecimalCommaLocale {
public:
    DecimalCommaLocale() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"}) {
            if (selectDecimalComma(name)) {
                m_bSelected = true;
                return;
            }
        }
        std::string folder = (std::filesystem::temp_directory_path() / "mirovex-locale-XXXXXX").string();
        if (!mkdtemp(folder.data())) return;
        m_strFolder = folder;
        const std::string output = m_strFolder + "/de_DE.UTF-8";
        // localedef says it made the locale with warnings by exit code 1.
        ProgramResult made = runProgram({"localedef", "-c", "-i", "de_DE", "-f", "UTF-8", output},
                                        ProgramErrors::discarded);
        if (made.status < 0) return;
        setenv("LOCPATH", m_strFolder.c_str(), 1);
        m_bSelected = selectDecimalComma("de_DE.UTF-8");
    }
    ~DecimalCommaLocale() {
        setlocale(LC_ALL, "C");
        if (!m_strFolder.empty()) {
            unsetenv("LOCPATH");
            std::error_code ignored;
            std::filesystem::remove_all(m_strFolder, ignored);
        }
    }

    bool isSelected() const { return m_bSelected; }

private:
    bool m_bSelected = false;
    std::string m_strFolder;
};

TEST(NumberLocaleTest, TextsAndParsingIgnoreTheProcessLocale) {
    DecimalCommaLocale german;
    if (!german.isSelected()) FAIL() << "no locale with a decimal comma can be found or built (scripts/setup.sh installs it)";

    // The trap is set: the C library now writes and reads a comma.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5");
    EXPECT_EQ(std::strtod("1,5", nullptr), 1.5);

    EXPECT_EQ(str(Double::toString(1.5)), "1.5");
    EXPECT_EQ(str(Double::toString(-2.5e-10)), "-2.5e-10");
    EXPECT_EQ(str(Float::toString(0.25f)), "0.25");
    EXPECT_EQ(str(Double(3.0).toString()), "3.");
    EXPECT_EQ(Double::valueOf(String("1.5")), 1.5);
    EXPECT_EQ(Double::valueOf(String("1,5")), 1.0);
    EXPECT_EQ(Float::valueOf(String("2.5")), 2.5f);
    EXPECT_EQ(Float::valueOf(String("2,5")), 2.0f);
    EXPECT_EQ(Integer::parseInt(String(" -1234567")), -1234567);
    EXPECT_EQ(str(Integer::toString(-1234567)), "-1234567");
    EXPECT_EQ(str(Long::toString(int64_t(1) << 40)), "1099511627776");
    EXPECT_EQ(str(String::valueOf(0.5)), "0.5");
    StringBuffer buffer;
    buffer.append(2.5);
    EXPECT_EQ(str(buffer.toString()), "2.5");
    JavaUString wide = JavaUString::valueOf(1.5);
    EXPECT_EQ(str(wide.toString()), "1.500000");

    // Characters and 16-bit text stay those of the C locale too: one byte,
    // one unit, even though the locale's own multibyte text is UTF-8.
    EXPECT_EQ(AsciiChar::toUpperCase('\xE4'), '\xE4');
    EXPECT_EQ(AsciiChar::convert('\xE9'), u'\u00E9');
    UnicodeString e("\xE9t\xE9");
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(e)), u"\u00E9t\u00E9");
    EXPECT_EQ(str(String(u"\u00E9t\u00E9")), "\xE9t\xE9");
    EXPECT_EQ(str(JavaUString("\xFC").toString()), "\xFC");
}

}  // namespace

}  // namespace NumberLocaleTestLocal
