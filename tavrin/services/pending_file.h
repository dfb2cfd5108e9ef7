#pragma once

#include <QString>

namespace tavrin {

// A file written under a temporary name beside its target and renamed over
// the target only when complete, for writers that want a file name rather
// than a stream (the PDF engines). Until commit() the target is untouched;
// a pending file that is never committed is removed.
class PendingFile {
public:
    // Reserves the temporary file in the target's folder. Throws FileError
    // when the folder does not exist or cannot be written.
    explicit PendingFile(const QString& target_path);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Where the writer writes.
    const QString& path() const { return path_; }
    const QString& target_path() const { return target_; }

    // Replaces the target with the written file in one step. Throws FileError
    // when nothing usable was written or the rename fails; the temporary
    // file is removed then and the target left as it was.
    void commit();
    // Removes the temporary file; the target is left as it was.
    void discard();

private:
    QString target_;
    QString path_;
    bool open_ = true;
};

// Removes the temporary file of every pending file not yet committed or
// discarded: the program's end calls it, so that an export still painting on
// its thread then leaves nothing behind.
void discard_pending_files();

} // namespace tavrin
