// Shared by the build model's tests: the classes registered once, texts of
// objects and of option sets as plain strings.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "build/BuildModel.h"
#include "build/CppCompilerSettings.h"
#include "lang/StringBuffer.h"

inline void registerBuildTestClasses() {
    static const bool s_done = (registerBuildModelClasses(), registerCppCompilerSettingsClasses(), true);
    (void)s_done;
}

inline std::string text(const String& value) { return value.c_str() ? value.c_str() : ""; }
inline std::string text(const Object* object) { return object ? text(object->toString()) : "null"; }

// "name=value" of every option, joined by "; ".
inline std::string optionList(const BuildParams* set) {
    std::string out;
    for (int i = 0; set && i < set->size(); ++i) {
        BuildParam* param = set->getParam(i);
        out += (i ? "; " : "") + text(param->m_name) + (param->m_value.isEmpty() ? "" : "=" + text(param->m_value));
    }
    return out;
}

// A set of the class with the options given as name and value.
template <class Set = BuildCppParams, class Param = CppParam>
SmartObject<BuildParams> makeSet(const char* name, int add, bool base,
                                 std::initializer_list<std::pair<const char*, const char*>> options) {
    SmartObject<BuildParams> set(makeObject<Set>(String(name)).get());
    set->m_add = add;
    set->m_base = base;
    for (const auto& [option, value] : options) set->add(makeObject<Param>(String(option), String(value)).get());
    return set;
}

// The command-line text of a set with the default switch characters.
inline std::string switches(const BuildParams* set) {
    StringBuffer out(64);
    SwitchWriter(set).writeAll(out);
    return text(out.toString());
}
