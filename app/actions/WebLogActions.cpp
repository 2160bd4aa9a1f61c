/*
 * Builds the statistics tree of a web log and picks the images of its lines.
 * ObjectLogActions::getChildren creates six top nodes and passes each line to a StatisticsBuild,
 * which finds the right visitor, referer and path nodes through hash tables. The build calls back
 * into addHitByQuery and addHitByClient, which fold repeated hits into groups, so one line appears
 * in several branches. LogObjectActions serves the single lines, and registerWebLogActions ties
 * both handlers to their classes.
 */
#include "actions/WebLogActions.h"

#include "actions/ActionMenus.h"
#include "filesets/FileType.h"
#include "actions/ObjectActions.h"
#include "io/Path.h"
#include "lang/Throwable.h"
#include "net/URL.h"
#include "props/ObjectCollection.h"
#include "text/ParserLog.h"
#include "util/HashTable.h"

namespace WebLogActionsLocal {
namespace {

// File-type codes that select the "Pages" and "Images" categories.
constexpr uint8_t kPageType = 19;
constexpr uint8_t kJpegType = 40;
constexpr uint8_t kGifType = 41;

SmartObject<ObjectVector> makeNode(const String& name) { return makeObject<ObjectVector>(name); }

// Null for a group node, which is how the functions below tell groups from lines.
LogObject* asLine(Object* object) { return dynamic_cast<LogObject*>(object); }

// The lookup tables of one build; nodes are held by the result's tree.
struct StatisticsBuild {
    SmartObject<ObjectVector> visits = makeNode(String("Visits"));
    SmartObject<ObjectVector> pages = makeNode(String("Pages"));
    SmartObject<ObjectVector> images = makeNode(String("Images"));
    SmartObject<ObjectVector> other = makeNode(String("Other"));
    SmartObject<ObjectVector> referers = makeNode(String("Referers"));
    // Keyed by the address object itself and not by its text, so lines belong to one visitor only
    // if they share that object.
    HashTable clients;
    HashTableString pagePaths, imagePaths, otherPaths, refererNodes, hostNodes;

    // Finds or makes the node of the key under the parent.
    static ObjectVector* nodeOf(HashTableString& table, const String& key, ObjectVector* parent) {
        // A key met before answers its existing node, and the parent is then not looked at.
        if (auto* node = static_cast<ObjectVector*>(table.get(key))) return node;
        SmartObject<ObjectVector> node = makeNode(key);
        if (parent) parent->addObject(node.get());
        table.put(key, node.get());
        return node.get();
    }

    void addVisit(LogObject* line) {
        void* key = line->m_clientIP.get();
        auto* node = static_cast<ObjectVector*>(clients.get(key));
        if (!node) {
            SmartObject<ObjectVector> made = makeNode(line->m_clientIP ? line->m_clientIP->toString() : String());
            visits->addObject(made.get());
            clients.put(key, made.get());
            node = made.get();
        }
        // Visits keep all lines of a client in log order, without further grouping.
        node->addObject(line);
    }

    // A referer URL under the node of its host; one without a host, or
    // one that is not a URL, directly under "Referers".
    void addReferer(LogObject* line) {
        // Only the first hit of a referer builds its node and parses the URL; later ones are just
        // grouped by client.
        if (auto* node = static_cast<ObjectVector*>(refererNodes.get(line->m_referer))) {
            ObjectLogActions::addHitByClient(node, line);
            return;
        }
        SmartObject<ObjectVector> node = makeNode(line->m_referer);
        refererNodes.put(line->m_referer, node.get());
        // "Referers" is the parent unless a host is found below, so a failed parse needs no
        // handling beyond releasing the error.
        ObjectVector* parent = referers.get();
        try {
            URL url(line->m_referer);
            String host = url.getHost();
            if (!host.isEmpty()) parent = nodeOf(hostNodes, host, referers.get());
        } catch (Throwable* error) {
            error->Release();
        }
        // Until here only the local pointer holds the node; the parent now takes it into the tree.
        parent->addObject(node.get());
        node->addObject(line);
    }

    void addPath(LogObject* line) {
        uint8_t code = findFileType(Path::getExtension(line->m_uri))->m_typeCode;
        // "Other" is the default for every type code not picked out below. Table and category
        // change together, so a path is always looked up among the nodes of its own category.
        ObjectVector* category = other.get();
        HashTableString* table = &otherPaths;
        if (code == kPageType) {
            category = pages.get();
            table = &pagePaths;
        } else if (code == kJpegType || code == kGifType) {
            category = images.get();
            table = &imagePaths;
        }
        ObjectLogActions::addHitByQuery(nodeOf(*table, line->m_uri, category), line);
    }
};

// Both stay null until the first registration, then point to static objects that are never freed.
ObjectLogActions* s_logActions = nullptr;
LogObjectActions* s_lineActions = nullptr;

}  // namespace
}  // namespace WebLogActionsLocal

void LogObjectActions::getImageIndex(int& index, ObjectActionContext* ctx, int) {
    // For an object that is not a log line, the caller's index stays as it was.
    if (auto* line = dynamic_cast<LogObject*>(ctx->m_pObject)) index = imageOf(line);
}

// Packs two numbers into one: the image in the low 16 bits, the overlay above them. A GET answered
// 304 with no bytes sent gives 49 | (32 << 16), which is 2097201.
int LogObjectActions::imageOf(const LogObject* line) {
    constexpr int kNoContentImage = 49, kNoTypeImage = 3;
    int image = kNoContentImage;
    if (!line->m_method.equalsIgnoreCase(String("HEAD")) && line->m_sentBytes != 0) {
        String extension = Path::getExtension(line->m_uri);
        image = extension.isEmpty() ? kNoTypeImage : getFileTypeImageIndex(findFileType(extension));
        // A negative image has to be replaced, since its set upper bits would swamp the overlay in
        // the result.
        if (image < 0) image = kNoTypeImage;
    }
    int overlay = 0;
    // Only 200 stays without an overlay; other success codes, such as 204, get the same one as
    // errors.
    if (line->m_status == 206) overlay = 66;
    else if (line->m_status == 304) overlay = 32;
    else if (line->m_status != 200) overlay = 39;
    return image | (overlay << 16);
}

void ObjectLogActions::getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) {
    if (auto* log = dynamic_cast<ObjectLog*>(ctx->m_pObject)) children = getChildren(log);
}

SmartObject<VectorObject> ObjectLogActions::getChildren(ObjectLog* log) {
    SmartObject<VectorObject> result = makeObject<VectorObject>();
    SmartObject<ObjectVector> hits = WebLogActionsLocal::makeNode(String("Hits"));
    for (int i = 0; i < log->m_hits.size(); i++) hits->addObject(log->m_hits.get(i));
    WebLogActionsLocal::StatisticsBuild build;
    // The nodes enter the result before they are filled; the loop below adds to these same
    // objects. The order here is the order shown.
    for (ObjectVector* node : {hits.get(), build.visits.get(), build.pages.get(), build.images.get(),
                               build.other.get(), build.referers.get()})
        result->add(node);
    for (int i = 0; i < log->m_hits.size(); i++) {
        LogObject* line = WebLogActionsLocal::asLine(log->m_hits.get(i));
        // An entry that is no log line still appears under "Hits" but is not counted in the
        // statistics.
        if (!line) continue;
        build.addVisit(line);
        build.addReferer(line);
        build.addPath(line);
    }
    return result;
}

void ObjectLogActions::addHitByQuery(ObjectVector* node, LogObject* line) {
    if (line->m_query.isEmpty()) {
        // The first line without a query stands directly under the path; later ones may have to
        // join a line or group of the same client.
        if (node->size() == 0) node->addObject(line);
        else addHitByClient(node, line);
        return;
    }
    for (int i = 0; i < node->size(); i++) {
        auto* child = dynamic_cast<ObjectVector*>(node->getObject(i));
        if (child && child->m_name.equals(line->m_query)) {
            addHitByClient(child, line);
            return;
        }
    }
    // A query not seen before under this path gets its own group, starting with this line.
    SmartObject<ObjectVector> queryNode = WebLogActionsLocal::makeNode(line->m_query);
    node->addObject(queryNode.get());
    queryNode->addObject(line);
}

// Keeps a client's single hit as a plain line and makes a group at the second. With hits from A,
// B, A, A, the children go from A, B to a group of two for A and then B, and the fourth hit joins
// that group.
void ObjectLogActions::addHitByClient(ObjectVector* node, LogObject* line) {
    for (int i = 0; i < node->size(); i++) {
        Object* child = node->getObject(i);
        if (LogObject* other = WebLogActionsLocal::asLine(child)) {
            if (other->m_clientIP.get() != line->m_clientIP.get()) continue;
            SmartObject<ObjectVector> client = WebLogActionsLocal::makeNode(line->m_clientIP ? line->m_clientIP->toString() : String());
            client->addObject(other);
            client->addObject(line);
            // The group takes the slot of the earlier line, so the order of the children stays.
            // That line was added to the group first, and so is still held when its slot is
            // overwritten.
            node->m_objects.set(i, client.get());
            return;
        }
        auto* group = dynamic_cast<ObjectVector*>(child);
        if (group && group->size() > 0) {
            // A group is matched by the client of its first line.
            LogObject* first = WebLogActionsLocal::asLine(group->getObject(0));
            if (first && first->m_clientIP.get() == line->m_clientIP.get()) {
                group->addObject(line);
                return;
            }
        }
    }
    node->addObject(line);
}

void registerWebLogActions(ObjectActions* actions) {
    // The handlers are made once; a later call, perhaps for another dispatcher, files the same two
    // objects again.
    if (!WebLogActionsLocal::s_logActions) {
        static ObjectLogActions s_logInstance;
        static LogObjectActions s_lineInstance;
        WebLogActionsLocal::s_logActions = &s_logInstance;
        WebLogActionsLocal::s_lineActions = &s_lineInstance;
    }
    actions->put(&LogObject::s_class, WebLogActionsLocal::s_lineActions);
    actions->put(&ObjectLog::s_class, WebLogActionsLocal::s_logActions);
}
