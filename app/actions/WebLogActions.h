// Web access logs in the workbench's trees: a parsed log shows six
// statistics nodes built anew on every request, each a grouping of the same
// request lines: "Hits", "Visits" (by client), "Pages", "Images", "Other"
// (by path, then query, then client) and "Referers" (by host, then URL).
#pragma once

#include "actions/ObjectActionContext.h"

class LogObject;
class ObjectActions;
class ObjectLog;
class ObjectVector;

class LogObjectActions : public ObjectActionHandler {
public:
    bool hasChildren(ObjectActionContext*) override { return false; }
    void getImageIndex(int& index, ObjectActionContext* ctx, int extra) override;

    // HEAD requests and empty answers show as such; others as the file type
    // of the path. A status other than 200 lays its overlay (high 16 bits)
    // over that.
    static int imageOf(const LogObject* line);
};

class ObjectLogActions : public ObjectActionHandler {
public:
    bool hasChildren(ObjectActionContext*) override { return true; }
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext*, int) override { index = -1; }

    // The six statistics nodes, owned by the caller.
    static SmartObject<VectorObject> getChildren(ObjectLog* log);
    // Under the path node: by query text, then by client.
    static void addHitByQuery(ObjectVector* node, LogObject* line);
    // The first line of a client stays a direct child; the second turns it
    // into a node of that client at its position; later ones join the node.
    static void addHitByClient(ObjectVector* node, LogObject* line);
};

void registerWebLogActions(ObjectActions* actions);
