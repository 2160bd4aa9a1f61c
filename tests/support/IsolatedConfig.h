// Gives a test program a configuration folder of its own, so that settings
// files written by the program under test never reach the user's home.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

class IsolatedConfig {
public:
    IsolatedConfig() {
        char pattern[] = "/tmp/mirovex-config-XXXXXX";
        if (mkdtemp(pattern)) {
            m_path = pattern;
            setenv("XDG_CONFIG_HOME", pattern, 1);
        }
    }
    ~IsolatedConfig() {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};
