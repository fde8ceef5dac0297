// What serves each row of the component's contract (addin/contract.h): the
// property accessors and the method handlers, in the contract's index order.
#ifndef ORVEL_ADDIN_TABLES_H
#define ORVEL_ADDIN_TABLES_H

#include "addin/contract.h"

class CAddInNative;

// A property without a setter is read-only, one without a getter
// unreadable, as its contract row says (held where the rows are written).
struct PropertyAccess {
    bool (*get)(const CAddInNative& c, tVariant* value);
    bool (*set)(CAddInNative& c, const tVariant& value);
};
// propLast rows, one per property in index order.
extern const PropertyAccess kPropertyAccess[];
struct HandlerRow {
    MethIndex index;
    Handler handler;
};
// methLast rows, one per method in index order.
extern const HandlerRow kHandlers[];

#endif
