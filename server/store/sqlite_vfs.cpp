#include "store/sqlite_vfs.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstring>
#include <mutex>

namespace maze::store {
namespace {

constexpr int kFrameHeaderBytes = 24;
// The default VFS hands at most this many bytes to one write call (it masks the length).
constexpr int kBufferBytes = (1 << 17) - 1;

// SQLite allocates szOsFile bytes per open file: this header, then the default VFS's own file.
struct GatherFile {
  sqlite3_file base;  // its pMethods are kMethods
  sqlite3_file* real;
  unsigned char* buf;  // WAL files only; null: writes go straight to the file
  int used;
  sqlite3_int64 start;  // file offset of buf[0]
  // The last frame header held was a commit frame's: its page completes the commit.
  bool commitPending;
};

constexpr std::size_t kRealOffset = (sizeof(GatherFile) + alignof(std::max_align_t) - 1) /
                                    alignof(std::max_align_t) * alignof(std::max_align_t);

GatherFile* of(sqlite3_file* f) {
  return reinterpret_cast<GatherFile*>(f);
}

sqlite3_file* real(sqlite3_file* f) {
  return of(f)->real;
}

int flush(GatherFile* f) {
  if (f->used == 0) return SQLITE_OK;
  const int n = f->used;
  f->used = 0;
  return f->real->pMethods->xWrite(f->real, f->buf, n, f->start);
}

int gClose(sqlite3_file* file) {
  GatherFile* f = of(file);
  int rc = flush(f);
  sqlite3_free(f->buf);
  f->buf = nullptr;
  int closed = f->real->pMethods ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
  return rc != SQLITE_OK ? rc : closed;
}

int gRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
  if (int rc = flush(of(file)); rc != SQLITE_OK) return rc;
  return real(file)->pMethods->xRead(real(file), out, amount, offset);
}

int gWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  GatherFile* f = of(file);
  if (!f->buf) return f->real->pMethods->xWrite(f->real, data, amount, offset);
  const bool follows = f->used > 0 && offset == f->start + f->used;
  if ((f->used > 0 && !follows) || f->used + amount > kBufferBytes) {
    if (int rc = flush(f); rc != SQLITE_OK) return rc;
  }
  if (amount > kBufferBytes) return f->real->pMethods->xWrite(f->real, data, amount, offset);
  if (f->used == 0) f->start = offset;
  std::memcpy(f->buf + f->used, data, static_cast<std::size_t>(amount));
  f->used += amount;
  if (amount == kFrameHeaderBytes) {
    // Bytes 4-7 of a frame header: the database's size in pages after a commit, else zero.
    const auto* h = static_cast<const unsigned char*>(data);
    f->commitPending = (h[4] | h[5] | h[6] | h[7]) != 0;
    return SQLITE_OK;
  }
  // A commit frame's page (or part of it): the commit must be in the file before SQLite
  // publishes it in the WAL index, which it does without another call on this file.
  return f->commitPending ? flush(f) : SQLITE_OK;
}

int gTruncate(sqlite3_file* file, sqlite3_int64 size) {
  if (int rc = flush(of(file)); rc != SQLITE_OK) return rc;
  return real(file)->pMethods->xTruncate(real(file), size);
}

int gSync(sqlite3_file* file, int flags) {
  if (int rc = flush(of(file)); rc != SQLITE_OK) return rc;
  return real(file)->pMethods->xSync(real(file), flags);
}

int gFileSize(sqlite3_file* file, sqlite3_int64* size) {
  if (int rc = flush(of(file)); rc != SQLITE_OK) return rc;
  return real(file)->pMethods->xFileSize(real(file), size);
}

int gLock(sqlite3_file* file, int level) {
  return real(file)->pMethods->xLock(real(file), level);
}

int gUnlock(sqlite3_file* file, int level) {
  if (int rc = flush(of(file)); rc != SQLITE_OK) return rc;
  return real(file)->pMethods->xUnlock(real(file), level);
}

int gCheckReservedLock(sqlite3_file* file, int* out) {
  return real(file)->pMethods->xCheckReservedLock(real(file), out);
}

int gFileControl(sqlite3_file* file, int op, void* arg) {
  if (int rc = flush(of(file)); rc != SQLITE_OK) return rc;
  if (op == kSyncDataOp) return real(file)->pMethods->xSync(real(file), SQLITE_SYNC_NORMAL);
  return real(file)->pMethods->xFileControl(real(file), op, arg);
}

int gSectorSize(sqlite3_file* file) {
  return real(file)->pMethods->xSectorSize(real(file));
}

int gDeviceCharacteristics(sqlite3_file* file) {
  return real(file)->pMethods->xDeviceCharacteristics(real(file));
}

int gShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  const sqlite3_io_methods* m = real(file)->pMethods;
  return m->iVersion >= 2 && m->xShmMap ? m->xShmMap(real(file), region, size, extend, out)
                                        : SQLITE_IOERR_SHMMAP;
}

int gShmLock(sqlite3_file* file, int offset, int n, int flags) {
  const sqlite3_io_methods* m = real(file)->pMethods;
  return m->iVersion >= 2 && m->xShmLock ? m->xShmLock(real(file), offset, n, flags)
                                         : SQLITE_IOERR_SHMLOCK;
}

void gShmBarrier(sqlite3_file* file) {
  const sqlite3_io_methods* m = real(file)->pMethods;
  if (m->iVersion >= 2 && m->xShmBarrier) m->xShmBarrier(real(file));
}

int gShmUnmap(sqlite3_file* file, int deleteFlag) {
  const sqlite3_io_methods* m = real(file)->pMethods;
  return m->iVersion >= 2 && m->xShmUnmap ? m->xShmUnmap(real(file), deleteFlag) : SQLITE_OK;
}

int gFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  const sqlite3_io_methods* m = real(file)->pMethods;
  if (m->iVersion < 3 || !m->xFetch) {
    *out = nullptr;
    return SQLITE_OK;
  }
  if (int rc = flush(of(file)); rc != SQLITE_OK) return rc;
  return m->xFetch(real(file), offset, amount, out);
}

int gUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  const sqlite3_io_methods* m = real(file)->pMethods;
  return m->iVersion >= 3 && m->xUnfetch ? m->xUnfetch(real(file), offset, page) : SQLITE_OK;
}

const sqlite3_io_methods kMethods = {
    3,
    gClose,
    gRead,
    gWrite,
    gTruncate,
    gSync,
    gFileSize,
    gLock,
    gUnlock,
    gCheckReservedLock,
    gFileControl,
    gSectorSize,
    gDeviceCharacteristics,
    gShmMap,
    gShmLock,
    gShmBarrier,
    gShmUnmap,
    gFetch,
    gUnfetch,
};

sqlite3_vfs* under(sqlite3_vfs* vfs) {
  return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

int gOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  GatherFile* f = of(file);
  f->base.pMethods = nullptr;
  f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<unsigned char*>(file) + kRealOffset);
  f->real->pMethods = nullptr;
  f->buf = nullptr;
  f->used = 0;
  f->start = 0;
  f->commitPending = false;
  sqlite3_vfs* base = under(vfs);
  int rc = base->xOpen(base, name, f->real, flags, outFlags);
  if (rc != SQLITE_OK) {
    // SQLite closes a file whose open failed only if it has methods; the default VFS has
    // already released what it took.
    if (f->real->pMethods) f->real->pMethods->xClose(f->real);
    return rc;
  }
  // Without the buffer the WAL is written as the default VFS writes it.
  if (flags & SQLITE_OPEN_WAL) f->buf = static_cast<unsigned char*>(sqlite3_malloc(kBufferBytes));
  f->base.pMethods = &kMethods;
  return SQLITE_OK;
}

int gDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
  return under(vfs)->xDelete(under(vfs), name, syncDir);
}

int gAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  return under(vfs)->xAccess(under(vfs), name, flags, out);
}

int gFullPathname(sqlite3_vfs* vfs, const char* name, int n, char* out) {
  return under(vfs)->xFullPathname(under(vfs), name, n, out);
}

sqlite3_vfs gVfs;

}  // namespace

const char* gatheringVfs() {
  static std::once_flag once;
  static const char* name = nullptr;
  std::call_once(once, [] {
    sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
    if (!base) return;
    // The default VFS's other calls (randomness, time, sleep, libraries) ignore the VFS they
    // are given, so the copy keeps them; the ones that take a path go to it explicitly.
    gVfs = *base;
    gVfs.pNext = nullptr;
    gVfs.zName = "maze-gather";
    gVfs.szOsFile = static_cast<int>(kRealOffset) + base->szOsFile;
    gVfs.pAppData = base;
    gVfs.xOpen = gOpen;
    gVfs.xDelete = gDelete;
    gVfs.xAccess = gAccess;
    gVfs.xFullPathname = gFullPathname;
    if (sqlite3_vfs_register(&gVfs, 0) == SQLITE_OK) name = gVfs.zName;
  });
  return name;
}

}  // namespace maze::store
