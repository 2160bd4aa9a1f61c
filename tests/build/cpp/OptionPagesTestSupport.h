// Shared by the option pages' tests: targets that hold their option sets
// as a project gives them (interned, shared with a twin target), a record
// loaded from a set and written back on the target alone, the command-line
// arguments a tool would get from a set, and the checks on a page's items.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "BuildTestSupport.h"
#include "build/engine/CppBuildEngine.h"
#include "larkwin/Dialogs.h"
#include "larkwin/Testing.h"

namespace optionpagetest {

using Options = std::vector<std::pair<const char*, const char*>>;

// The tool's set (non-BASE) on the node, null when it has none.
inline BuildParams* setOf(const BuildC* node, const char* tool) {
    return asKind<BuildParams>(node->getProperty(String(tool), false));
}

// Adds a set of the tool to the node, interned as a loaded project has it.
template <class Set = BuildCppParams>
BuildParams* addSet(BuildC* node, const char* tool, const Options& options) {
    SmartObject<BuildParams> set(makeObject<Set>(String(tool)).get());
    for (const auto& [name, value] : options) set->addParam(String(name), String(value));
    return asKind<BuildParams>(node->addProperty(set.get()));
}

// Empties the tool's set on this node alone and lets write fill it, as the
// options dialog writes a record back; nothing when the node has no set.
inline void rewriteSet(BuildC* node, const char* tool, const std::function<void(BuildParams*)>& write) {
    int index = node->indexOfProperty(String(tool), false);
    if (index < 0) return;
    node->changeProperty(index, [&](BuildProperty* property) {
        auto* set = static_cast<BuildParams*>(property);
        set->m_params.clear();
        write(set);
    });
}

// The arguments a tool gets from the set with the separator of its kind:
// '\0' for the Microsoft compiler and resource compiler, ':' for its
// linker, ' ' for every GNU tool.
inline std::string argumentsOf(const BuildParams* set, char separator) {
    ToolCommand command;
    command.addOptions(set, separator);
    std::string out;
    for (const String& argument : command.getArguments()) out += (out.empty() ? "" : " ") + text(argument);
    return out;
}

// The same arguments one by one, as the tool's argument vector holds them.
inline std::vector<std::string> argumentVector(const BuildParams* set, char separator) {
    ToolCommand command;
    command.addOptions(set, separator);
    std::vector<std::string> out;
    for (const String& argument : command.getArguments()) out.push_back(text(argument));
    return out;
}

inline std::vector<std::string> itemTexts(DialogLayout* page) {
    std::vector<std::string> out;
    JFormContainer* form = page->getContainer();
    for (int i = 2; i < form->getItemCount(); ++i) out.push_back(text(form->getText(i)));
    return out;
}

inline std::vector<std::string> entriesOf(DialogLayout* page, int item) {
    std::vector<std::string> out;
    JFormContainer* form = page->getContainer();
    for (int i = 0; i < form->getEntryCount(item); ++i) out.push_back(text(form->getEntry(item, i)));
    return out;
}

// Runs the page modally with the script's answer.
inline int runPage(DialogLayout* page, const std::function<void(DialogDriver&)>& answer) {
    larkwin::testing::Script::get().answerDialog(answer);
    return page->doModal();
}

inline bool intersects(const RectangleOb& a, const RectangleOb& b) {
    return a.m_x < b.m_x + b.m_nWidth && b.m_x < a.m_x + a.m_nWidth && a.m_y < b.m_y + b.m_nHeight &&
           b.m_y < a.m_y + a.m_nHeight;
}

inline bool encloses(const RectangleOb& outer, const RectangleOb& inner) {
    return inner.m_x >= outer.m_x && inner.m_y >= outer.m_y &&
           inner.m_x + inner.m_nWidth <= outer.m_x + outer.m_nWidth &&
           inner.m_y + inner.m_nHeight <= outer.m_y + outer.m_nHeight;
}

// Laid out, every item has a size and no two overlap, but a frame and the
// items it encloses: those given as frame, first and last enclosed item.
struct FrameSpan {
    int frame, first, last;
};
inline void expectNoOverlap(DialogLayout* page, std::initializer_list<FrameSpan> frames = {}) {
    page->prepare();
    JFormContainer* form = page->getContainer();
    const std::string title = text(page->getTitle());
    auto enclosedBy = [&](int frame, int item) {
        for (const FrameSpan& span : frames)
            if (span.frame == frame && item >= span.first && item <= span.last) return true;
        return false;
    };
    for (const FrameSpan& span : frames)
        for (int item = span.first; item <= span.last; ++item)
            EXPECT_TRUE(encloses(form->getItemBounds(span.frame), form->getItemBounds(item)))
                << title << ": frame " << span.frame << " and item " << item;
    for (int i = 0; i < form->getItemCount(); ++i) {
        RectangleOb a = form->getItemBounds(i);
        EXPECT_GT(a.m_nWidth, 0) << title << " item " << i;
        EXPECT_GT(a.m_nHeight, 0) << title << " item " << i;
        for (int j = i + 1; j < form->getItemCount(); ++j) {
            if (enclosedBy(i, j) || enclosedBy(j, i)) continue;
            EXPECT_FALSE(intersects(a, form->getItemBounds(j))) << title << ": items " << i << " and " << j;
        }
    }
}

}  // namespace optionpagetest
