// The system services' records, declared for headers that only point at them.
#pragma once

namespace ovrin::sys {

struct Archive;
struct ArchiveDir;
struct BinaryTree;
struct BTNode;
struct Box;
struct BufferedFile;
struct Date;
struct DateTime;
struct DualPipe;
struct File;
struct FileDesc;
struct FileListing;
struct FileMonitor;
struct FileStats;
struct GlobalAppSettings;
struct Item;
struct Link;
struct List;
struct Mutex;
struct NamedItem;
struct NamedLink;
struct Point;
struct Semaphore;
struct Size;
struct TempFile;
struct Thread;

}  // namespace ovrin::sys
