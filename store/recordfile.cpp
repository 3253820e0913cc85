// Shared record files on POSIX: open-file-description record locks (plain fcntl locks where
// those are missing), and whole-record writes in place through a journal.
#include "store/recordfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "kit/fdio.h"
#include "store/journal.h"
#include "kit/line.h"
#include "store/logfile.h"
#include "kit/regular_file.h"
#include "kit/signals.h"
#include "store/companion.h"

namespace store {
namespace {

// The journal cannot be made beside the file for want of permission (the directory is not
// writable for this user, or a name there is not ours): the record is then written in place.
bool journal_not_permitted(int err) { return err == EACCES || err == EPERM || err == ELOOP; }

// The companion's bytes at its place, the log ending after them; err set when it cannot be.
bool write_append(const std::string& companion, const std::string& owner, long long at, const void* data,
                  std::size_t n, int& err) {
    LogFile log;
    if (log.open_update(companion.c_str(), owner.c_str()) && log.write_end(at, data, n)) return true;
    err = log.error();
    return false;
}

}  // namespace

RecordFile::RecordFile(RecordFile&& other) noexcept
    : fd_(other.fd_), error_(other.error_), journaled_(other.journaled_), queued_(other.queued_),
      journal_(std::move(other.journal_)), path_(std::move(other.path_)),
      companion_(std::move(other.companion_)) {
    other.fd_ = -1;
    other.queued_ = false;
}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        error_ = other.error_;
        journaled_ = other.journaled_;
        queued_ = other.queued_;
        journal_ = std::move(other.journal_);
        path_ = std::move(other.path_);
        companion_ = std::move(other.companion_);
        other.fd_ = -1;
        other.queued_ = false;
    }
    return *this;
}

bool RecordFile::open_read(const char* path) {
    close();
    fd_ = kit::open_regular(path, O_RDONLY, error_);
    return fd_ >= 0;
}

bool RecordFile::open_update(const char* path) {
    close();
    fd_ = kit::open_regular(path, O_RDWR, error_);
    if (fd_ >= 0) {
        journal_ = companion_path(path, Companion::journal);
        path_ = path;
    }
    return fd_ >= 0;
}

void RecordFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    queued_ = false;
}

long RecordFile::read_start(void* buf, std::size_t n) {
    const long got = kit::pread_whole(fd_, buf, n, 0);
    if (got < 0) error_ = errno;
    return got;
}

LockResult RecordFile::lock(std::size_t len) {
    const int err = kit::lock_range(fd_, F_WRLCK, 0, static_cast<off_t>(len));
    if (err != 0) error_ = err;
    return lock_result(err);
}

LockResult RecordFile::lock_within(std::size_t len, int ms) {
    const kit::Line* line = kit::line_current();
    const kit::InterruptedWait bounded(ms, line ? line->input_fd() : -1);
    // The waiters queue first on a whole-file flock of their own opens: the system hands that
    // to one waiter at a time and leaves the others asleep, where every release of a record
    // lock wakes all who wait for it, one after another, so that each of N nodes saving at once
    // would wake about N times. The record lock below is still what keeps nodes apart (and
    // what other programs see); the queue only orders the waits. Released with the descriptor.
    if (!queued_) {
        if (::flock(fd_, LOCK_EX) == 0) {
            queued_ = true;
        } else if (errno == EINTR) {
            error_ = errno;
            return LockResult::refused;
        }  // a file system without flock: the record lock alone, as before
    }
    const int err = kit::lock_range(fd_, F_WRLCK, 0, static_cast<off_t>(len), true);
    if (err == 0) return LockResult::locked;
    error_ = err;
    // EDEADLK: two nodes of one process waiting on each other's plain locks; given up as held.
    return err == EINTR || err == EDEADLK ? LockResult::refused : lock_result(err);
}

bool RecordFile::write_at_start(const void* data, std::size_t n) {
    if (kit::pwrite_whole(fd_, data, n, 0) && ::fdatasync(fd_) == 0) return true;
    error_ = errno;
    return false;
}

Recovery RecordFile::recover(std::size_t n) {
    journal::Contents journal;
    int err = 0;
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        error_ = fd_ < 0 ? EBADF : errno;
        return Recovery::failed;
    }
    switch (journal::read(journal_, st, n, journal, err)) {
    case journal::ReadResult::none:
        return Recovery::none;
    case journal::ReadResult::unreadable:
        error_ = err;
        return Recovery::failed;
    case journal::ReadResult::cut:
        // The save was cut while writing the journal: it had not touched the file yet.
    case journal::ReadResult::foreign:
        // Another file's (copied here, or left by a file since removed): never this one's.
        ::unlink(journal_.c_str());
        return Recovery::discarded;
    case journal::ReadResult::whole:
        break;
    }
    std::vector<unsigned char> now(n);
    const long got = read_start(now.data(), n);
    if (got < 0) return Recovery::failed;
    Recovery result = Recovery::none;
    const auto now_len = static_cast<std::size_t>(got);
    if (!journal::explains(journal, now.data(), now_len) ||
        !journal::may_finish(journal, now.data(), now_len)) {
        // Saved since by a node that did not see this journal: the file is newer than it.
        // Or an unnamed journal beside a file its save never touched: left as it is.
        result = Recovery::discarded;
    } else if (now_len < n ||
               std::memcmp(now.data(), journal.after.data(), n) != 0) {
        if (!write_at_start(journal.after.data(), n)) return Recovery::failed;
        result = Recovery::finished;
    }
    // The append is written again whether or not it was (the same bytes at the same place):
    // the log then holds it once, whatever part of it the cut save had written.
    if (result != Recovery::discarded && journal.append_at >= 0 && !companion_.empty()) {
        if (!write_append(companion_, path_, journal.append_at, journal.append.data(), journal.append.size(), error_))
            return Recovery::failed;
        if (result == Recovery::none) result = Recovery::finished;
    }
    // A journal that cannot be removed (a directory this user may not write) does no harm:
    // the file now holds its record, so the next lock finds nothing left to do.
    ::unlink(journal_.c_str());
    return result;
}

bool RecordFile::write_record(const void* before, std::size_t before_len, const void* data,
                              std::size_t n, const journal::Append* append) {
    journaled_ = false;
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        error_ = fd_ < 0 ? EBADF : errno;
        return false;
    }
    const bool appends = append && append->n > 0 && !companion_.empty();
    if (journal::write(journal_, st, before, before_len, data, n, appends ? append : nullptr)) {
        journaled_ = true;
    } else if (!journal_not_permitted(errno)) {
        error_ = errno;
        return false;  // the file was not touched
    }
    // The journal now holds the whole save, the companion's append included: from here a cut
    // is finished in both files by the next lock (recover writes the record and the append
    // again, each in its place), so the two never disagree. The companion goes first: a save
    // that cannot append stores nothing, and undoing it is cutting the log back to where it
    // ended before the save.
    const auto undo = [&] {
        int ignored = 0;
        if (appends) write_append(companion_, path_, append->at, nullptr, 0, ignored);
        if (journaled_) ::unlink(journal_.c_str());
    };
    if (appends && !write_append(companion_, path_, append->at, append->data, append->n, error_)) {
        undo();
        return false;
    }
    if (!write_at_start(data, n)) {
        // Put back what the file held, so that it matches what the caller is told.
        if (kit::pwrite_whole(fd_, before, before_len, 0) && ::ftruncate(fd_, st.st_size) == 0 &&
            ::fdatasync(fd_) == 0)
            undo();
        return false;
    }
    if (journaled_) ::unlink(journal_.c_str());
    return true;
}

bool journal_exists(const char* path) {
    struct stat st {};
    return ::lstat(companion_path(path, Companion::journal).c_str(), &st) == 0;
}

CreateResult create_record_file(const char* path, const void* data, std::size_t n, int& error) {
    // O_EXCL never follows a symbolic link: a link to nothing stays as it is, and nothing is
    // made where it points.
    RecordFile made;
    made.fd_ = kit::open_regular(path, O_RDWR | O_CREAT | O_EXCL, error);
    made.journal_ = companion_path(path, Companion::journal);
    if (made.fd_ < 0) return error == EEXIST ? CreateResult::exists : CreateResult::failed;
    // Another node may already have found the empty file and saved into it: only a file that is
    // still empty, under the lock, gets the first record.
    if (made.lock(n) == LockResult::refused) return CreateResult::created;
    struct stat st {};
    if (::fstat(made.fd_, &st) == 0 && st.st_size == 0) {
        // A journal at the new file's name was left by one removed before it was made: it is
        // not this file's, whatever its bytes say.
        ::unlink(made.journal_.c_str());
        if (!made.write_at_start(data, n)) {
            error = made.error();
            return CreateResult::failed;
        }
    }
    return CreateResult::created;
}

bool may_write(const char* path, int& error) {
    struct stat st {};
    if (::stat(path, &st) != 0) {
        error = errno;
        return false;
    }
    // Read-only means no write permission bits at all, whoever we are (root included).
    if ((st.st_mode & 0222) == 0 || ::access(path, W_OK) != 0) {
        error = (st.st_mode & 0222) == 0 ? EACCES : errno;
        return false;
    }
    return true;
}

void pause_ms(int ms) {
    timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    ::nanosleep(&ts, nullptr);
}

}  // namespace store
