// Names of parameterised test cases taken from what the case holds, so the
// names ctest lists stay the same from build to build (gtest's default
// prints a case's raw bytes, pointers included).
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

// The letters and digits of a text, its words joined in CamelCase and cut
// to 48 characters ("too few values" -> "TooFewValues"); "Case" for a text
// with none. A suite whose texts may look alike passes each case's index,
// which is appended ("_7") and keeps the names apart.
inline std::string paramName(std::string_view text) {
    std::string name;
    bool wordStart = true;
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) || u >= 0x80) {
            wordStart = true;
            continue;
        }
        if (name.size() == 48) break;
        name += wordStart ? static_cast<char>(std::toupper(u)) : c;
        wordStart = false;
    }
    return name.empty() ? std::string("Case") : name;
}

inline std::string paramName(std::string_view text, size_t index) {
    return paramName(text) + "_" + std::to_string(index);
}

// Names every case by the text a member of its parameter holds.
template <auto Member>
struct NameByMember {
    template <typename Param>
    std::string operator()(const testing::TestParamInfo<Param>& info) const {
        return paramName(info.param.*Member);
    }
};

// Refuses a test program holding a parameterised case named by gtest's
// default (its index alone, "/3"): such names carry the case's raw bytes
// into ctest's list. Answers false after naming each such case on stderr.
inline bool parameterisedCasesAreNamed() {
    bool named = true;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo& info = *suite.GetTestInfo(t);
            if (!info.value_param()) continue;
            std::string_view name = info.name();
            std::string_view last = name.substr(name.rfind('/') + 1);
            if (!last.empty() && last.find_first_not_of("0123456789") != std::string_view::npos) continue;
            std::fprintf(stderr, "%s.%s: a parameterised case needs a name generator that names it by its content\n",
                         suite.name(), info.name());
            named = false;
        }
    }
    return named;
}
