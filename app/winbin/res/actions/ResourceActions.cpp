/*
 * Runs the commands, names, icons and viewers of the nodes in a resource tree.
 * registerResourceActions binds shared handlers to the resource classes; a handler then gets a
 * context and checks the class of its object before casting it. Command numbers depend on the
 * node: 2 turns a bitmap into a GIF but shows a dialog, menu or table as Java source. Generated
 * source goes through an in-memory stream to the dispatcher's text view, or through a replaced
 * file at a path the user picked. A handler that takes a command marks the context consumed, even
 * when the user cancels the prompt.
 */
#include "winbin/res/actions/ResourceActions.h"

#include "actions/ActionMenus.h"
#include "actions/ObjectActions.h"
#include "codemodel/CodeWriter.h"
#include "images/ImageExport.h"
#include "io/MemoryFile.h"
#include "io/ReplacementFile.h"
#include "io/SaveInterfaces.h"
#include "larkwin/Events.h"
#include "larkwin/Forms.h"
#include "larkwin/ImageList.h"
#include "larkwin/Images.h"
#include "larkwin/Menu.h"
#include "larkwin/Prompts.h"
#include "larkwin/Values.h"
#include "util/Vector.h"
#include "winbin/res/ResourceRecords.h"
#include "winbin/res/ResourceTables.h"
#include "winbin/dialogs/forms/DialogSource.h"
#include "winbin/dialogs/forms/LiveDialogs.h"
#include "winbin/dialogs/forms/MenuSource.h"

namespace ResourceActionsLocal {
namespace {

constexpr int kEnterKey = 10;
constexpr int kFirstCommand = 1, kLastCommand = 6;

// A null context or one without a dispatcher falls back to the global one, so handlers can call
// the result without choosing themselves.
ObjectActions* dispatcherOf(ObjectActionContext* ctx) {
    return ctx && ctx->m_pActions ? ctx->m_pActions : globalObjectActions();
}

// The context's object as a T, or null when the context or object is missing or the object is of
// another class. The s_class test has to come first because the static_cast checks nothing.
template <class T>
T* targetAs(ObjectActionContext* ctx) {
    Object* object = ctx ? ctx->m_pObject : nullptr;
    return object && T::s_class.isKindOf(object) ? static_cast<T*>(object) : nullptr;
}

// The path the user picks in a save prompt; empty when cancelled.
String askSavePath(const String& proposed) {
    SmartObject<Object> dialog = globalRuntime()->createObject(String("JFileDialog"));
    FileDialog* prompt = queryInterfaceOf<FileDialog>(dialog, IID_FileDialog);
    // Without a file dialog the answer is the same empty path as after a cancel, so the callers
    // save nothing.
    if (!prompt) return String();
    prompt->setMode(FileDialog::SAVE);
    if (!proposed.isEmpty()) prompt->setFile(proposed);
    prompt->show();
    return prompt->getPath();
}

// The text a writer produces, in a new in-memory stream, shown as text.
template <class Write>
void viewWrittenText(ObjectActionContext* ctx, Write write) {
    OutputStreamPtr stream = newByteArrayStream();
    write(stream.get());
    // The stream just written is asked for its input side, which the viewer then reads; if it
    // offers none, nothing is shown.
    InputStreamPtr in(static_cast<IUnknown*>(stream.get()));
    if (in) dispatcherOf(ctx)->viewStream(ctx, in.get(), true);
}

// Each class pointer is cast down to ClassHelper, so the list may hold nothing but ClassHelper
// objects such as the s_class members.
bool isOneOf(Object* object, std::initializer_list<IClass*> classes) {
    for (IClass* cls : classes)
        if (static_cast<ClassHelper*>(cls)->isKindOf(object)) return true;
    return false;
}

// The first matching class decides, so special classes must be tested before their bases.
// MessageTableResource derives from ResourceObjectEx, for example, and would get a folder icon if
// that test came first. The open flag changes the result just for nodes drawn as folders; -1 means
// no icon was chosen.
int imageIndexOf(Object* object, bool open) {
    const int folder = open ? ResourceObjectActions::kOpenFolder : ResourceObjectActions::kClosedFolder;
    if (ResourceSet::s_class.isKindOf(object)) return folder;
    if (MenuItemResource::s_class.isKindOf(object)) return ResourceObjectActions::kLeaf;
    if (BitmapResource::s_class.isKindOf(object)) return ResourceObjectActions::kBitmap;
    if (DialogResource::s_class.isKindOf(object)) return ResourceObjectActions::kDialog;
    if (MenuResource::s_class.isKindOf(object)) return ResourceObjectActions::kMenu;
    if (isOneOf(object, {&StringTableResource::s_class, &MessageTableResource::s_class}))
        return ResourceObjectActions::kTable;
    if (CursorResource::s_class.isKindOf(object)) return ResourceObjectActions::kCursor;
    if (IconResource::s_class.isKindOf(object)) return ResourceObjectActions::kIcon;
    if (ResourceObjectEx::s_class.isKindOf(object)) {
        ObjectFields* record = static_cast<ResourceObjectEx*>(object)->m_pRecord;
        // Records are compared by address, not by content. The null test keeps a node without a
        // record from matching a lookup that finds nothing.
        if (record && record == resourceRecord("Version")) return ResourceObjectActions::kVersion;
        if (record && record == resourceRecord("HotSpot")) return ResourceObjectActions::kCursor;
        return folder;
    }
    if (ResourceObject::s_class.isKindOf(object)) {
        uint16_t image = static_cast<ResourceObject*>(object)->m_wImage;
        // A plain resource object is classified by its m_wImage: 0 gives the folder, kSpecialImage
        // the special icon, and other values -1.
        if (image == 0) return folder;
        return image == ResourceObject::kSpecialImage ? ResourceObjectActions::kSpecial : -1;
    }
    if (ResourceProperty::s_class.isKindOf(object)) return ResourceObjectActions::kLeaf;
    return -1;
}

// A picture of the image's pixels, for the GIF encoder.
SmartObject<Picture> pictureOf(Image* image) {
    // A missing or empty image gives a null picture, which the caller takes as nothing to save.
    if (!image || image->getWidth() <= 0 || image->getHeight() <= 0) return SmartObject<Picture>();
    SmartObject<Picture> picture = makeObject<Picture>();
    picture->m_width = image->getWidth();
    picture->m_height = image->getHeight();
    // Four bytes per pixel; widening to size_t before multiplying keeps large sizes from
    // overflowing int.
    picture->m_rgba.resize(size_t(picture->m_width) * picture->m_height * 4);
    uint8_t* out = picture->m_rgba.data();
    for (int y = 0; y < picture->m_height; ++y)
        for (int x = 0; x < picture->m_width; ++x, out += 4) {
            // getPixel packs alpha in the top byte and blue in the lowest, while the picture
            // stores red, green, blue, alpha. 0xFF102030 becomes the bytes 10 20 30 FF.
            uint32_t argb = image->getPixel(x, y);
            out[0] = uint8_t(argb >> 16), out[1] = uint8_t(argb >> 8), out[2] = uint8_t(argb), out[3] = uint8_t(argb >> 24);
        }
    return picture;
}

// One constant per property of the list, blocks of a message table in place.
void writeConstants(CodeWriter& writer, VectorObject* children, int depth) {
    // A null list ends the loop at once. Children that are neither properties nor object vectors
    // are passed over.
    for (int i = 0; children && i < children->size(); ++i) {
        Object* child = static_cast<Object*>(children->get(i));
        if (ResourceProperty::s_class.isKindOf(child)) {
            auto* property = static_cast<ResourceProperty*>(child);
            writer.write("public ");
            writer.writeSpaced("String");
            // The prefix is needed because the property name is the text's identifier, which may
            // start with a digit, and a Java name may not. String 1 of block 2 has identifier (2 -
            // 1) * 16 + 1 = 17 and becomes str_17.
            writer.writeSpaced(String("str_") + property->m_strName);
            writer.writeSpaced("=");
            // The value goes between the quotes unchanged because the tables already store it with
            // quotes, backslashes and control characters escaped; escaping it again would double
            // the backslashes.
            writer.writeUnwrapped(String(" \"") + property->m_strValue + "\"", false);
            writer.writeUnwrapped(";", false);
            writer.newLine();
        } else if (ObjectVector::s_class.isKindOf(child) && depth < 8) {
            // The nested list is held here while its properties are written. Descent starts at
            // depth 0 and stops after depth 8, which bounds the recursion for deeply nested
            // vectors.
            SmartObject<VectorObject> nested = static_cast<ObjectVector*>(child)->getChildren();
            writeConstants(writer, nested.get(), depth + 1);
        }
    }
}

// Null data counts as size 0, so getSize is not consulted and the callback writes nothing, but the
// file is still replaced.
void saveBytes(const ResourceObject* resource, const String& path) {
    const uint8_t* data = resource->getData();
    uint32_t size = data ? resource->getSize() : 0;
    replaceFile(path, [&](OutputStream* out) {
        if (size > 0) out->write(data, 0, static_cast<int>(size));
    });
}

}  // namespace
}  // namespace ResourceActionsLocal

void writeStringTableJava(ResourceObject* table, OutputStream* out) {
    CodeWriter writer;
    writer.setOutput(out);
    writer.writeLine("class MyStringTable");
    writer.writeLine("{");
    writer.indent();
    // A null table or one that is not a collection still gives a complete class, just without
    // constants.
    if (table && ObjectCollection::s_class.isKindOf(table)) {
        SmartObject<VectorObject> children = table->getChildren();
        ResourceActionsLocal::writeConstants(writer, children.get(), 0);
    }
    writer.unindent();
    writer.writeLine("}");
}

// ---------------------------------------------------------------------------
// Shared by every resource node

void ResourceObjectActions::getName(String& name, ObjectActionContext* ctx) {
    if (ctx && ctx->m_pObject) name = ctx->m_pObject->toString();
}

// Bitmaps get commands 1 to 4, and dialogs, menus and tables get 1 to 3 under other labels; Save
// Data and View Data follow for every node, then the standard items. The numbers passed here come
// back through performCommand, so a label must match what the node's handler does with that
// number.
void ResourceObjectActions::getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) {
    Object* object = ctx ? ctx->m_pObject : nullptr;
    MenuHelper helper;
    helper.newPopup();
    if (object && BitmapResource::s_class.isKindOf(object)) {
        helper.addItem(String("Show..."), kShow);
        helper.addItem(String("Save As BMP..."), kSaveAsBmp);
        helper.addItem(String("Convert To GIF..."), kConvertToGif);
        helper.addItem(String("Test Save Image..."), kTestSaveImage);
        helper.addSeparator();
    } else if (object && ResourceActionsLocal::isOneOf(object, {&DialogResource::s_class, &MenuResource::s_class, &StringTableResource::s_class,
                                          &MessageTableResource::s_class})) {
        helper.addItem(String("Show..."), kShow);
        // Commands 2 and 3 keep their bitmap names in the enum but stand for viewing and saving
        // Java source on these nodes.
        helper.addItem(String("View As Java Class"), kConvertToGif);
        helper.addItem(String("Save As Java Class..."), kSaveAsBmp);
        helper.addSeparator();
    }
    helper.addItem(String("Save Data..."), kSaveData);
    helper.addItem(String("View Data"), kViewData);
    helper.addSeparator();
    addStandardMenuItems(helper.getMenu(), 0);
    menu = helper.getMenu();
    if (ctx) ctx->setConsumed();
}

// Parses the command as a decimal number by hand, so signs, spaces and letters give 0, as does
// empty text. Leading zeros are accepted: "06" counts as 6.
int ResourceObjectActions::getCommandState(const String& command, ObjectActionContext*) {
    int value = 0;
    for (int i = 0; i < command.length(); ++i) {
        char c = command.charAt(i);
        // Testing the value before it grows keeps it from overflowing on long digit strings. "60"
        // reaches 60 and fails the final range test; "600" is refused at its third digit.
        if (c < '0' || c > '9' || value > ResourceActionsLocal::kLastCommand) return 0;
        value = value * 10 + (c - '0');
    }
    return !command.isEmpty() && value >= ResourceActionsLocal::kFirstCommand && value <= ResourceActionsLocal::kLastCommand ? 1 : 0;
}

// Without an object the index is set to -1 rather than left as the caller had it.
void ResourceObjectActions::getImageIndex(int& index, ObjectActionContext* ctx, int open) {
    index = ctx && ctx->m_pObject ? ResourceActionsLocal::imageIndexOf(ctx->m_pObject, open != 0) : -1;
}

// Handles the two byte-level commands that every resource shares; the derived handlers ignore 5
// and 6 and leave the context unconsumed for them. An object that is not a ResourceObject, such as
// a property, does nothing here but still consumes the command.
void ResourceObjectActions::performCommand(ObjectActionContext* ctx, int command) {
    if (command != kSaveData && command != kViewData) return;
    ResourceObject* resource = ResourceActionsLocal::targetAs<ResourceObject>(ctx);
    if (resource && command == kSaveData) {
        String path = ResourceActionsLocal::askSavePath(String());
        if (!path.isEmpty()) ResourceActionsLocal::saveBytes(resource, path);
    } else if (resource) {
        OutputStreamPtr stream = newByteArrayStream();
        const uint8_t* data = resource->getData();
        // Nothing is written for missing or empty data, and the viewer then opens on an empty
        // stream.
        if (data && resource->getSize() > 0) stream->write(data, 0, static_cast<int>(resource->getSize()));
        InputStreamPtr in(static_cast<IUnknown*>(stream.get()));
        // False asks for a view of raw bytes, where the Java source views pass true for text.
        if (in) ResourceActionsLocal::dispatcherOf(ctx)->viewStream(ctx, in.get(), false);
    }
    ctx->setConsumed();
}

// performCommand is virtual, so Enter reaches the override of the handler that got the key: a
// bitmap handler opens its viewer, while the base handler ignores command 1.
void ResourceObjectActions::keyPressed(ObjectActionContext* ctx, KeyEvent* event) {
    if (event && event->getKeyCode() == ResourceActionsLocal::kEnterKey) performCommand(ctx, kShow);
}

// ---------------------------------------------------------------------------
// Bitmaps

void BitmapResourceObjectActions::getViewer(SmartObject<Object>& viewer, ObjectActionContext* ctx) {
    BitmapResource* bitmap = ResourceActionsLocal::targetAs<BitmapResource>(ctx);
    if (!bitmap) return;
    SmartObject<Object> made = globalRuntime()->createObject(String("ImageViewer"));
    ISaveIOStream* loader = queryInterfaceOf<ISaveIOStream>(made, IID_ISaveIOStream);
    InputStreamPtr in = bitmap->getInputStream();
    // The viewer argument is assigned after loading, so a missing loader or stream leaves it as
    // the caller passed it.
    if (!loader || !in) return;
    loader->loadStream(in);
    viewer = made;
}

// Takes commands 1 to 4. Save Data and View Data return early without consuming the context, which
// leaves them to the base handler.
void BitmapResourceObjectActions::performCommand(ObjectActionContext* ctx, int command) {
    BitmapResource* bitmap = ResourceActionsLocal::targetAs<BitmapResource>(ctx);
    if (!bitmap || command < kShow || command > kTestSaveImage) return;
    if (command == kShow) {
        SmartObject<Object> viewer;
        getViewer(viewer, ctx);
        Component* component = queryInterfaceOf<Component>(viewer, IID_Component);
        // If getViewer failed there is no component to show, yet the command still counts as
        // consumed.
        if (component) ResourceActionsLocal::dispatcherOf(ctx)->showViewer(component, bitmap->toString());
    } else {
        String path = ResourceActionsLocal::askSavePath(String(command == kSaveAsBmp ? "Bitmap.bmp" : "Bitmap.gif"));
        if (!path.isEmpty()) {
            if (command == kConvertToGif) {
                saveBitmapResourceAsGif(bitmap, path);
            } else if (command == kSaveAsBmp) {
                saveBitmapResourceAsBmp(bitmap, path);
            } else {
                // The test command takes the image the dispatcher supplies for this context and
                // copies its pixels, where Convert To GIF works from the resource itself. With no
                // image or an empty one, no file is written.
                SmartObject<Image> image = ResourceActionsLocal::dispatcherOf(ctx)->getImage(ctx);
                SmartObject<Picture> picture = ResourceActionsLocal::pictureOf(image.get());
                if (picture) saveImageAsGif(picture.get(), path);
            }
        }
    }
    ctx->setConsumed();
}

// ---------------------------------------------------------------------------
// Dialogs, menus and tables

void DialogResourceObjectActions::getViewer(SmartObject<Object>& viewer, ObjectActionContext* ctx) {
    DialogResource* dialog = ResourceActionsLocal::targetAs<DialogResource>(ctx);
    SmartObject<JFormContainer> form = dialog ? createDialogForm(dialog) : SmartObject<JFormContainer>();
    // A dialog whose form cannot be made leaves the viewer argument untouched.
    if (!form) return;
    form->setBackground(SystemColor::control);
    viewer = SmartObject<Object>(form.get());
}

// Command 1 opens the dialog live, 2 shows its source as text and 3 saves that source. Other
// numbers return unconsumed.
void DialogResourceObjectActions::performCommand(ObjectActionContext* ctx, int command) {
    DialogResource* dialog = ResourceActionsLocal::targetAs<DialogResource>(ctx);
    if (!dialog || command < kShow || command > kSaveAsBmp) return;
    if (command == kShow) {
        showDialogResource(dialog);
    } else if (command == kConvertToGif) {
        ResourceActionsLocal::viewWrittenText(ctx, [&](OutputStream* out) { writeDialogSource(dialog, String("MyDialog"), out); });
    } else {
        String path = ResourceActionsLocal::askSavePath(String("MyDialog.java"));
        if (!path.isEmpty()) saveDialogSource(dialog, path);
    }
    ctx->setConsumed();
}

// Same numbering as for dialogs, with command 1 opening a popup over the context's owner.
void MenuResourceObjectActions::performCommand(ObjectActionContext* ctx, int command) {
    MenuResource* menu = ResourceActionsLocal::targetAs<MenuResource>(ctx);
    if (!menu || command < kShow || command > kSaveAsBmp) return;
    if (command == kShow) {
        SmartObject<PopupMenu> popup = createMenuPopup(menu);
        // The helper wraps the finished popup just to show it; the smart pointer above keeps the
        // popup alive through the call.
        MenuHelper helper(popup.get());
        helper.show(ctx->m_pOwner, -1, -1, nullptr);
    } else if (command == kConvertToGif) {
        ResourceActionsLocal::viewWrittenText(ctx, [&](OutputStream* out) { writeMenuSource(menu, String("MyMenu"), out); });
    } else {
        String path = ResourceActionsLocal::askSavePath(String("MyMenu.java"));
        if (!path.isEmpty()) saveMenuSource(menu, path);
    }
    ctx->setConsumed();
}

// Serves string and message tables alike, which is why the target is the common base class. Only
// commands 2 and 3 are taken here.
void StringTableResourceObjectActions::performCommand(ObjectActionContext* ctx, int command) {
    ResourceObject* table = ResourceActionsLocal::targetAs<ResourceObject>(ctx);
    if (!table || (command != kConvertToGif && command != kSaveAsBmp)) return;
    if (command == kConvertToGif) {
        ResourceActionsLocal::viewWrittenText(ctx, [&](OutputStream* out) { writeStringTableJava(table, out); });
    } else {
        String path = ResourceActionsLocal::askSavePath(String("MyStringTable.java"));
        if (!path.isEmpty()) replaceFile(path, [&](OutputStream* out) { writeStringTableJava(table, out); });
    }
    ctx->setConsumed();
}

// The handlers are made on the first call and reused on later ones, so several dispatchers can
// share one set. Calling it with null still creates the handlers and registers the resource
// classes.
void registerResourceActions(ObjectActions* actions) {
    static ResourceObjectActions* s_resource = nullptr;  // kept until exit: the dispatcher holds them unowned
    static BitmapResourceObjectActions* s_bitmap = nullptr;
    static DialogResourceObjectActions* s_dialog = nullptr;
    static MenuResourceObjectActions* s_menu = nullptr;
    static StringTableResourceObjectActions* s_table = nullptr;
    if (!s_resource) {
        s_resource = new ResourceObjectActions();
        s_bitmap = new BitmapResourceObjectActions();
        s_dialog = new DialogResourceObjectActions();
        s_menu = new MenuResourceObjectActions();
        s_table = new StringTableResourceObjectActions();
    }
    registerResourceClasses();
    if (!actions) return;
    // ResourceObject is the entry that covers resource classes without a handler of their own,
    // through the class chain. The more specific entries below add their own commands on top of
    // it.
    actions->put(&ResourceSet::s_class, s_resource);
    actions->put(&ResourceObject::s_class, s_resource);
    actions->put(&ResourceProperty::s_class, s_resource);
    actions->put(&BitmapResource::s_class, s_bitmap);
    actions->put(&DialogResource::s_class, s_dialog);
    actions->put(&MenuResource::s_class, s_menu);
    actions->put(&StringTableResource::s_class, s_table);
    actions->put(&MessageTableResource::s_class, s_table);
}
