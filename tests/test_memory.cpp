// Giving the heap's free memory back to the system.
#include "services/memory.h"
#include "test_main.h"

#include <QFile>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace tavrin;

namespace {

constexpr qint64 mib = 1024 * 1024;

// The resident size of this process, in bytes.
qint64 resident_bytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4096 : -1;
}

// Keeps the compiler from leaving out a block that is only filled and freed.
void touch(char* block, size_t size) {
    std::memset(block, 1, size);
    asm volatile("" : : "r"(block) : "memory");
}

// Small blocks filled with data, as a document's many small parts are.
std::vector<char*> allocate_small_blocks(qint64 total, size_t block) {
    std::vector<char*> blocks;
    for (qint64 made = 0; made < total; made += qint64(block)) {
        auto* p = static_cast<char*>(std::malloc(block));
        touch(p, block);
        blocks.push_back(p);
    }
    return blocks;
}

} // namespace

class TestMemory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        if (resident_bytes() < 0) {
            QSKIP("this system has no /proc/self/statm");
        }
#if !defined(__GLIBC__)
        QSKIP("only the GNU C library's allocator is tuned");
#endif
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the address sanitizer keeps freed blocks in its own heap");
#endif
    }

    // A closed document frees its many small blocks between ones that live
    // on; the pages they filled go back to the system.
    void released_small_blocks_leave_the_resident_size() {
        std::vector<char*> blocks = allocate_small_blocks(64 * mib, 512);
        const qint64 peak = resident_bytes();
        // One block in 64 lives on, spread over the whole range.
        std::vector<char*> kept;
        for (size_t i = 0; i < blocks.size(); ++i) {
            if (i % 64 == 0) {
                kept.push_back(blocks[i]);
            } else {
                std::free(blocks[i]);
            }
        }
        release_free_memory();
        const qint64 after = resident_bytes();
        for (char* p : kept) {
            std::free(p);
        }
        QVERIFY2(after < peak - 32 * mib,
                 qPrintable(QStringLiteral("%1 MiB resident before, %2 MiB after")
                                .arg(peak / mib)
                                .arg(after / mib)));
    }
};

TAVRIN_TEST_MAIN(TestMemory)
#include "test_memory.moc"
