// Showing and saving any object of the source model as source text: the
// "View Formatted" and "Save Formatted..." commands of the object menus.
// The formatter is picked by the object's language: models whose token
// dictionary knows the C keyword set are written as C++, the others (Java,
// C#, objects without a dictionary of their own) as Java.
#pragma once

#include <functional>

#include "ObjectActionContext.h"
#include "io/Stream.h"

class Formater;

class FormatVisitor {
public:
    virtual ~FormatVisitor() = default;

    // Writes one object; callers that first turn an object into something
    // else pass a visitor of their own.
    virtual bool visit(Formater* formatter, Object* object, OutputStream* out);

    void viewFormatted(ObjectActionContext* ctx);
    void viewFormattedCpp(ObjectActionContext* ctx);
    void viewFormattedJava(ObjectActionContext* ctx);
    // Formats the context's object into memory and shows it as text titled
    // with the object's name; nothing opens when formatting fails.
    void formatToViewer(ObjectActionContext* ctx, Formater* formatter);
    // A block is written whole, another collection child by child, anything
    // else as itself.
    bool formatTree(Formater* formatter, Object* object, OutputStream* out);

    void saveFormatted(ObjectActionContext* ctx);
    void saveFormattedCpp(ObjectActionContext* ctx);
    void saveFormattedJava(ObjectActionContext* ctx);
    // Asks for a file and writes the object into it; a failed formatting
    // leaves no file.
    void saveFormattedTo(ObjectActionContext* ctx, Formater* formatter);
    // Saves the C++ text that viewFormattedCpp shows, byte for byte: the
    // object written through this visitor, as formatTree writes it.
    void saveViewedCpp(ObjectActionContext* ctx);

    // True when the object is written with the Java formatter.
    static bool isJavaObject(Object* object);

private:
    // Asks for a file and lets write fill it; the file is replaced only
    // when write answers true, so a failed formatting leaves what was there.
    static void saveToChosenFile(const std::function<bool(OutputStream*)>& write);
};
