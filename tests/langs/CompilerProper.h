// The compiler proper (cc1, cc1plus) run without its driver (gcc, g++) for
// one source file: the driver costs a process of its own per file, about a
// fifth of a small file's preprocessing. The command and environment are
// the driver's own, as `-###` prints them once for a stand-in folder and
// file, with the real folder and file put in their places; where the
// driver would run more than the compiler proper, or prints what is not
// understood, the driver runs as before.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "RunProgram.h"

namespace compilerproper {

// Names no real folder or file has: -### does not look for its input.
inline const std::string kRootStandIn = "/mirovex-stand-in-root";
inline const std::string kNameStandIn = "mirovex-stand-in-file";

// The words of a line -### prints: plain, or in double quotes with '\'
// before a quote, '\' or '$'. None when the line is not so.
inline std::optional<std::vector<std::string>> splitCommandLine(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        std::string word;
        if (line[i] == '"') {
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] == '\\' && i + 1 < line.size()) ++i;
                word += line[i];
            }
            if (i >= line.size()) return std::nullopt;
            ++i;
        } else {
            while (i < line.size() && line[i] != ' ') word += line[i++];
        }
        words.push_back(word);
    }
    return words;
}

inline void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// A line "NAME=value" with a name of capitals, digits and '_'.
inline bool isVariable(const std::string& line) {
    size_t equals = line.find('=');
    if (equals == 0 || equals == std::string::npos) return false;
    for (size_t i = 0; i < equals; ++i) {
        char c = line[i];
        if (!(c == '_' || (c >= 'A' && c <= 'Z') || (i > 0 && c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// What the driver runs for a file of one extension below a folder, the
// folder and file as stand-ins.
struct Template {
    std::vector<std::string> command;
    std::vector<std::string> environment;  // "NAME=value", as the driver sets them
};

// The driver's one command for the stand-in, or none: more than one
// command, or a line not understood. The variables printed before the
// command are those the driver sets for it.
inline std::optional<Template> parseDriverPlan(const std::string& printed) {
    Template plan;
    std::stringstream lines(printed);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(' ', 0) == 0) {
            if (!plan.command.empty()) return std::nullopt;
            std::optional<std::vector<std::string>> words = splitCommandLine(line);
            if (!words || words->empty()) return std::nullopt;
            plan.command = *words;
        } else if (plan.command.empty() && isVariable(line)) {
            plan.environment.push_back(line);
        }
    }
    if (plan.command.empty()) return std::nullopt;
    return plan;
}

// The driver's command for the file below the root, with the arguments
// given before it; each mentions the root as kRootStandIn.
class CompilerProper {
public:
    // arguments: the driver's, the root written as kRootStandIn, without
    // the file.
    CompilerProper(std::string driver, std::vector<std::string> arguments)
        : m_driver(std::move(driver)), m_arguments(std::move(arguments)) {}

    // The command and environment for the file below root; none when the
    // driver must run.
    std::optional<Template> plan(const std::string& root, const std::string& file) {
        size_t slash = file.rfind('/');
        std::string name = file.substr(slash == std::string::npos ? 0 : slash + 1);
        size_t dot = name.rfind('.');
        std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
        std::optional<Template> standIn = templateFor(extension);
        if (!standIn || file.rfind(root + "/", 0) != 0) return std::nullopt;
        std::string standInFile = kRootStandIn + "/" + kNameStandIn + extension;
        Template real = *standIn;
        for (std::string& word : real.command) {
            if (word == standInFile) word = file;
            else if (word == kNameStandIn + extension) word = name;
            else replaceAll(word, kRootStandIn, root);
        }
        for (std::string& variable : real.environment) replaceAll(variable, kRootStandIn, root);
        // The stand-in's own name may only stand where the file's does.
        for (const std::string& word : real.command)
            if (word.find(kNameStandIn) != std::string::npos) return std::nullopt;
        for (const std::string& variable : real.environment)
            if (variable.find(kNameStandIn) != std::string::npos) return std::nullopt;
        return real;
    }

    // The driver's command line for the file, as it stands.
    std::vector<std::string> driverCommand(const std::string& root, const std::string& file) const {
        std::vector<std::string> command{m_driver};
        for (std::string argument : m_arguments) {
            replaceAll(argument, kRootStandIn, root);
            command.push_back(argument);
        }
        command.push_back(file);
        return command;
    }

    // The file run as the driver runs it, with the variables of
    // environment added: directly when the plan is known, else through
    // the driver.
    ProgramResult run(const std::string& root, const std::string& file, const std::vector<std::string>& environment,
                      ProgramErrors errors) {
        std::optional<Template> real = plan(root, file);
        if (!real) return runProgram(driverCommand(root, file), errors, environment);
        std::vector<std::string> variables = real->environment;
        variables.insert(variables.end(), environment.begin(), environment.end());
        return runProgram(real->command, errors, variables);
    }

private:
    std::optional<Template> templateFor(const std::string& extension) {
        std::lock_guard<std::mutex> hold(m_lock);
        auto known = m_templates.find(extension);
        if (known != m_templates.end()) return known->second;
        std::vector<std::string> command{m_driver, "-###"};
        command.insert(command.end(), m_arguments.begin(), m_arguments.end());
        command.push_back(kRootStandIn + "/" + kNameStandIn + extension);
        ProgramResult printed = runProgram(command, ProgramErrors::merged);
        std::optional<Template> plan = printed.ok() ? parseDriverPlan(printed.output) : std::nullopt;
        m_templates[extension] = plan;
        return plan;
    }

    std::string m_driver;
    std::vector<std::string> m_arguments;
    std::mutex m_lock;
    std::map<std::string, std::optional<Template>> m_templates;  // by the file's extension
};

// The compiler proper of each driver and arguments, made once per process
// and shared by its threads.
inline CompilerProper& compilerFor(const std::string& driver, const std::vector<std::string>& arguments) {
    static std::mutex s_lock;
    static std::map<std::vector<std::string>, std::unique_ptr<CompilerProper>> s_compilers;
    std::vector<std::string> key{driver};
    key.insert(key.end(), arguments.begin(), arguments.end());
    std::lock_guard<std::mutex> hold(s_lock);
    std::unique_ptr<CompilerProper>& compiler = s_compilers[key];
    if (!compiler) compiler = std::make_unique<CompilerProper>(driver, arguments);
    return *compiler;
}

}  // namespace compilerproper
