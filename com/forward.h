// The object runtime's records, declared for headers that only point at them.
#pragma once

namespace ovrin::com {

struct Application;
struct BitMember;
struct BTNamedLink;
struct Class;
struct ClassProperty;
struct DataMember;
struct DataValue;
struct DefinedExpression;
struct DesignerBase;
struct GlobalFunction;
struct Instance;
struct IOChannel;
struct Method;
struct Module;
struct NameSpace;
struct ObjectInfo;
struct Property;
struct SelfWatcher;
struct SerialBuffer;
struct SubModule;
struct Watcher;

}  // namespace ovrin::com
