/*
 * Defines the class data for ObjectWithUI, with ObjectRefCount as its base.
 */
#include "ObjectWithUI.h"

LARK_IMPLEMENT_CLASS(ObjectWithUI, ObjectRefCount)
