/*
 * Models the option lines of build nodes and turns them into tool switches. The lines of one tool
 * are folded into a single set by applyProperties, which goes through mergeParams and the virtual
 * addParam, so a set for the C++ compiler can adjust an option on its way in. SwitchWriter then
 * prints the finished set as command-line text. Options are shared between sets by interning, so a
 * change is made on a copy, which is interned again before it is stored.
 */
#include "build/BuildProperties.h"

#include "archive/LoadedKinds.h"
#include "lang/StringBuffer.h"
#include "reflect/ObjectFields.h"

LARK_IMPLEMENT_DATA_OBJECT(BuildProperty, ObjectCollection)
LARK_IMPLEMENT_DATA_OBJECT(BuildParam, DataObject)
LARK_IMPLEMENT_CLASS(CppParam, BuildParam)
LARK_IMPLEMENT_CLASS(LinkParam, BuildParam)
LARK_IMPLEMENT_CLASS(RcsParam, BuildParam)
LARK_IMPLEMENT_DATA_OBJECT(BuildParams, BuildProperty)
LARK_IMPLEMENT_CLASS(BuildCppParams, BuildParams)
LARK_IMPLEMENT_CLASS(BuildLinkParams, BuildParams)
LARK_IMPLEMENT_CLASS(BuildRcsParams, BuildParams)

SmartObject<BuildParam> internParam(BuildParam* param) {
    // The object that comes back may be another one than the argument, so callers go on with the
    // result and drop what they passed in.
    SmartObject<Object> unique = param->getUnique();
    return SmartObject<BuildParam>(static_cast<BuildParam*>(unique.get()));
}

SmartObject<BuildProperty> internProperty(BuildProperty* property) {
    SmartObject<Object> unique = property->getUnique();
    return SmartObject<BuildProperty>(static_cast<BuildProperty*>(unique.get()));
}

namespace {

// Element by element: a group holds one option directly or a vector of
// several, and either form may hold the same options.
bool sameOptions(const ObjectGroup& a, const ObjectGroup& b) {
    if (a.size() != b.size()) return false;
    for (int i = 0; i < a.size(); ++i) {
        Object* mine = a.get(i);
        Object* theirs = b.get(i);
        // An empty slot matches only an empty slot, and position counts: "nologo", "W3" differs
        // from "W3", "nologo".
        if (mine ? !mine->equals(theirs) : theirs != nullptr) return false;
    }
    return true;
}

}  // namespace

// BuildProperty

void BuildProperty::getFields(ObjectFields* table) {
    FieldTable<BuildProperty>(table)
        .addString("m_name", &BuildProperty::m_name)
        .addString("m_value", &BuildProperty::m_value)
        .addInteger("m_add", &BuildProperty::m_add)
        .addBoolean("m_base", &BuildProperty::m_base);
}

void BuildProperty::set(const String& name, const String& value, int32_t add, bool base) {
    m_name = name;
    m_value = value;
    m_add = add;
    // Reduced to 0 or 1 because BuildParams::equals compares the byte itself, not isBase().
    m_base = base ? 1 : 0;
}

// A plain line gets no mode word. With kSubtract, BASE and the name "CPP" the text is "SUBTRACT
// BASE CPP".
void BuildProperty::appendLine(StringBuffer& text) const {
    if (m_add == kAdd) text.append("ADD ");
    if (m_add == kSubtract) text.append("SUBTRACT ");
    if (isBase()) text.append("BASE ");
    text.append(m_name);
}

String BuildProperty::toString() const {
    StringBuffer text(64);
    appendLine(text);
    if (!m_value.isEmpty()) {
        text.append(" = ");
        text.append(m_value);
    }
    return text.toString();
}

SmartObject<BuildProperty> BuildProperty::copyForChange() const {
    SmartObject<Object> copy = clone();
    return SmartObject<BuildProperty>(static_cast<BuildProperty*>(copy.get()));
}

// BuildParam

void BuildParam::getFields(ObjectFields* table) {
    FieldTable<BuildParam>(table).addString("m_name", &BuildParam::m_name).addString("m_value", &BuildParam::m_value);
}

String BuildParam::toString() const {
    if (m_value.isEmpty()) return m_name;
    StringBuffer text(32);
    text.append(m_name);
    text.append(" = ");
    text.append(m_value);
    return text.toString();
}

// BuildParams

void BuildParams::getFields(ObjectFields* table) {
    FieldTable<BuildParams>(table).addObject("m_params", "Object", &BuildParams::m_params);
}

String BuildParams::toString() const {
    StringBuffer text(64);
    appendLine(text);
    if (!m_value.isEmpty()) {
        text.append(" = ");
        text.append(m_value);
    }
    // With two or more options the text ends at the name, so sets with different options can read
    // alike; the text can't serve as a key.
    if (m_params.size() == 1) {
        text.append(" = ");
        text.append(m_params.get(0) ? m_params.get(0)->toString() : String());
    }
    return text.toString();
}

bool BuildParams::equals(const Object* other) const {
    if (other == this) return true;
    // The exact class counts: a BuildCppParams and a plain BuildParams with the same name and
    // options are not equal.
    if (!other || other->getClass() != getClass()) return false;
    const BuildParams* set = static_cast<const BuildParams*>(other);
    return m_name.equals(set->m_name) && m_value.equals(set->m_value) && m_add == set->m_add &&
           m_base == set->m_base && sameOptions(m_params, set->m_params);
}

bool BuildParams::keepLoadedParams() { return keepElements(m_params, {&BuildParam::s_class}); }

void BuildParams::serialize(Archive& ar) {
    // The base call fills m_params, so it has to come before the check of the elements.
    DataObject::serialize(ar);
    refuseDropped(ar, keepLoadedParams());
}

// A cloned group would share its vector with the original, so the copy
// gets a group of its own over the same (unchanging) options.
SmartObject<BuildProperty> BuildParams::copyForChange() const {
    SmartObject<BuildProperty> copy = BuildProperty::copyForChange();
    BuildParams* params = static_cast<BuildParams*>(copy.get());
    // The loop below reads this set after the copy was cleared, so clear() must detach the copy
    // from the shared vector, not empty that vector.
    params->m_params.clear();
    for (int i = 0; i < m_params.size(); ++i) params->m_params.add(m_params.get(i));
    return copy;
}

BuildParam* BuildParams::getParam(int index) const { return asKind<BuildParam>(m_params.get(index)); }

int BuildParams::indexOf(const String& name, int start) const {
    // A negative start counts as 0, and a start past the end finds nothing. To walk repeated
    // options such as several "D", pass the last hit plus one.
    for (int i = start < 0 ? 0 : start; i < m_params.size(); ++i) {
        BuildParam* param = getParam(i);
        if (param && param->m_name.equals(name)) return i;
    }
    return -1;
}

BuildParam* BuildParams::findParam(const String& name) const {
    int index = indexOf(name, 0);
    return index < 0 ? nullptr : getParam(index);
}

// An empty result can mean a missing option or one without a value; findParam tells the two apart.
String BuildParams::getParamValue(const String& name) const {
    BuildParam* param = findParam(name);
    return param ? param->m_value : String();
}

void BuildParams::addAll(const ObjectGroup& group) { m_params.addAll(group); }

void BuildParams::addParam(BuildParam* param, int index, int mode) {
    // In a set of three, index 1 with mode -1 replaces the second option. Index 3 with mode -1
    // appends, and so does index 1 with mode 1.
    if (index != -1 && mode == -1 && index < m_params.size())
        m_params.set(index, param);
    else
        m_params.add(param);
}

BuildParam* BuildParams::addParam(const String& name, const String& value) {
    SmartObject<BuildParam> fresh = makeObject<BuildParam>(name.trim(), value.trim());
    SmartObject<BuildParam> shared = internParam(fresh.get());
    // Index -1 makes this overload append, in BuildCppParams too, and the return of the last slot
    // depends on that.
    addParam(shared.get(), -1, 0);
    // The set holds the option it appended (a "Yc" may have become another).
    return getParam(m_params.size() - 1);
}

void BuildParams::mergeParams(const BuildParams* other) {
    if (!other) return;
    // The other set must not be this one, since appending would lengthen the list being walked.
    for (int i = 0; i < other->m_params.size(); ++i) {
        BuildParam* param = other->getParam(i);
        if (!param) continue;
        // The other set's m_add serves as the mode, and kSubtract is the -1 that allows replacing.
        // From an ADD set the index found has no effect, so "D" with "WIN32" and "D" with "_DEBUG"
        // both stay.
        addParam(param, indexOf(param->m_name, 0), other->m_add);
    }
}

// Works on top of what the set already holds, so start with an empty set to get the lines' options
// alone. The order of the lines matters: "nologo" and "W3" added, then "W3" subtracted, leaves
// "nologo", while a subtraction placed before the addition removes nothing.
void BuildParams::applyProperties(const ObjectGroup& properties, const String& toolName) {
    const BuildParams* base = nullptr;
    bool seen = false;
    for (int i = 0; i < properties.size(); ++i) {
        const BuildParams* line = asKind<BuildParams>(properties.get(i));
        if (!line || !line->m_name.equals(toolName)) continue;
        if (line->isBase()) {
            base = line;
            continue;
        }
        // A plain line adds and removes nothing, yet it counts as seen and so keeps the BASE line
        // out.
        seen = true;
        if (line->m_add == kSubtract) {
            for (int j = 0; j < line->m_params.size(); ++j) {
                BuildParam* param = line->getParam(j);
                // The match is by name, not value, and takes out one option for each one listed.
                int found = param ? indexOf(param->m_name, 0) : -1;
                if (found >= 0) m_params.remove(found);
            }
        } else if (line->m_add == kAdd) {
            mergeParams(line);
        }
    }
    // base is null when the tool has no BASE line, which mergeParams accepts.
    if (!seen) mergeParams(base);
}

// BuildCppParams

// The "Yc" of the set may be shared by other sets, so it is not given the
// value: an option of its own with that value is interned and appended.
void BuildCppParams::addParam(BuildParam* param, int index, int mode) {
    // The "Yu" must already be in the set: with "Yu" = "stdafx.h" there, an appended bare "Yc"
    // becomes "Yc" = "stdafx.h". A replacement, with index other than -1, is left as it is.
    if (index == -1 && param->m_name.equals("Yc") && param->m_value.isEmpty()) {
        BuildParam* use = findParam("Yu");
        if (use && !use->m_value.isEmpty()) {
            SmartObject<Object> copy = param->clone();
            BuildParam* create = static_cast<BuildParam*>(copy.get());
            create->m_value = use->m_value;
            SmartObject<BuildParam> shared = internParam(create);
            BuildParams::addParam(shared.get(), index, mode);
            return;
        }
    }
    BuildParams::addParam(param, index, mode);
}

// SwitchWriter

void SwitchWriter::writeParam(int index, StringBuffer& text) const {
    BuildParam* param = m_pParams ? m_pParams->getParam(index) : nullptr;
    if (!param) return;
    // The value goes out without prefix or quotes.
    if (param->m_name.isEmpty()) {
        text.append(param->m_value);
        return;
    }
    text.append(m_prefix);
    text.append(param->m_name);
    if (param->m_value.isEmpty()) return;
    // With the default characters "D" and "WIN32" give -D "WIN32"; with separator and quote set to
    // NUL they give -DWIN32.
    if (m_separator) text.append(m_separator);
    if (m_quote) text.append(m_quote);
    text.append(param->m_value);
    if (m_quote) text.append(m_quote);
}

void SwitchWriter::writeAll(StringBuffer& text) const {
    if (!m_pParams) return;
    for (int i = 0; i < m_pParams->size(); ++i) {
        if (i > 0) text.append(' ');
        writeParam(i, text);
    }
}

// Classes with a field table of their own use registerDataObject, the others registerClass, in
// step with the macros at the top. A new class needs an entry in both places.
void registerBuildPropertyClasses() {
    BuildProperty::registerDataObject();
    BuildParam::registerDataObject();
    CppParam::registerClass();
    LinkParam::registerClass();
    RcsParam::registerClass();
    BuildParams::registerDataObject();
    BuildCppParams::registerClass();
    BuildLinkParams::registerClass();
    BuildRcsParams::registerClass();
}
