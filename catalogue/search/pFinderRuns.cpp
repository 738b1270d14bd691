#include "catalogue/search/pFinder.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

// The sorted runs of the slices' hits, in blocks of memory of the system's own.

namespace {
constexpr size_t kBlockBytes = 256 * 1024;
// A record: id, folder, name size, then the name. The name's head is worked out again as the
// record comes to the head of its run: kept, it would take a fifth of a run of short names.
constexpr size_t kRecordHeader = sizeof(int32_t) + sizeof(uint32_t) + sizeof(uint32_t);
constexpr size_t kIdAt = 0, kFolderAt = kIdAt + 4, kSizeAt = kFolderAt + 4;
}  // namespace

pFinder::PageBlock::PageBlock(size_t bytes) : size_(bytes) {
  void* m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (m == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<char*>(m);
}

pFinder::PageBlock::PageBlock(PageBlock&& other) noexcept : data_(other.data_), size_(other.size_) {
  other.data_ = nullptr;
}

pFinder::PageBlock::~PageBlock() { reset(); }

void pFinder::PageBlock::reset() {
  if (data_) munmap(data_, size_);
  data_ = nullptr;
}

pFinder::Run::Run(const std::vector<Entry>& sorted, const std::string& names) {
  size_t left = 0;
  for (const Entry& e : sorted) left += kRecordHeader + e.nameSize;
  char* block = nullptr;
  size_t room = 0;
  for (const Entry& e : sorted) {
    const size_t bytes = kRecordHeader + e.nameSize;
    if (bytes > room) {
      // A run of a few hits takes no more than it needs.
      const size_t size = std::max(bytes, std::min(kBlockBytes, left));
      blocks_.emplace_back(size);
      used_.push_back(0);
      block = blocks_.back().data();
      room = size;
    }
    char* out = block + used_.back();
    std::memcpy(out + kIdAt, &e.id, sizeof e.id);
    std::memcpy(out + kFolderAt, &e.folder, sizeof e.folder);
    std::memcpy(out + kSizeAt, &e.nameSize, sizeof e.nameSize);
    std::memcpy(out + kRecordHeader, names.data() + e.nameAt, e.nameSize);
    used_.back() += bytes;
    room -= bytes;
    left -= bytes;
  }
  advance();
}

bool pFinder::Run::advance() {
  if (block_ < used_.size() && at_ == used_[block_]) {
    ++block_;
    at_ = 0;
  }
  if (block_ >= used_.size()) return false;
  const char* in = blocks_[block_].data() + at_;
  uint32_t size = 0;
  std::memcpy(&head_.id, in + kIdAt, sizeof head_.id);
  std::memcpy(&head_.folder, in + kFolderAt, sizeof head_.folder);
  std::memcpy(&size, in + kSizeAt, sizeof size);
  head_.name = std::string_view(in + kRecordHeader, size);
  head_.head = jet::sortKeyHead(head_.name);
  at_ += kRecordHeader + size;
  return true;
}

void pFinder::Run::release() {
  // The next record lies in block_, those handed out before it.
  for (; released_ < block_ && released_ < blocks_.size(); ++released_) blocks_[released_].reset();
}
