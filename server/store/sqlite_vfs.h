// A VFS over SQLite's default one that gathers the WAL's writes into large ones. SQLite writes
// each WAL frame as two system calls (its 24-byte header, then the page), so on a stream of
// commits those calls were the largest part of the play writer's time. The frames of a
// transaction are held in a buffer per WAL file and reach the file in one write when the buffer
// fills, when a commit frame is complete (before SQLite publishes the commit to readers, so no
// reader of any process sees a frame that is not in the file), and before anything else touches
// the file (a read, a sync, a size, a truncate, a close). What is in the file at each commit is
// exactly what the default VFS would have put there, so a crash loses only uncommitted frames.
#pragma once

namespace maze::store {

// The VFS's name, registered on first use (not as the default); nullptr when it could not be,
// and connections then open with the default VFS.
const char* gatheringVfs();

// sqlite3_file_control(db, "main", kSyncDataOp, nullptr) on a connection of that VFS writes the
// database file's data to the disk, taking no lock. A checkpoint does so once it has copied the
// bulk of the WAL, so that the sync it must make with the writers held off covers only the
// pages of its short tail. Other VFSs answer SQLITE_NOTFOUND.
constexpr int kSyncDataOp = 0x4d5a0001;

}  // namespace maze::store
