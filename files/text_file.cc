#include "files/text_file.h"

namespace {

void AddToSum(const TextFile& file, const char* data, std::size_t size) {
  if (file.sum != nullptr) AddToByteSum(*file.sum, data, size);
}

}  // namespace

int FlushTextFile(TextFile& file) {
  if (file.end == 0) return 0;
  const int code = HostWrite(file.handle, file.buffer, file.end);
  if (code != 0) return code;
  AddToSum(file, file.buffer, file.end);
  file.handedOver += file.end;
  file.end = 0;
  return 0;
}

int HandOverBlock(TextFile& file) {
  const int code = HostWrite(file.handle, file.buffer, kTextBufferSize);
  if (code != 0) return code;
  AddToSum(file, file.buffer, kTextBufferSize);
  file.handedOver += kTextBufferSize;
  file.end -= kTextBufferSize;
  std::memcpy(file.buffer, file.buffer + kTextBufferSize, file.end);
  return 0;
}

int ReadText(TextFile& file, char* into, std::size_t capacity, std::size_t& got) {
  got = 0;
  const int code = HostRead(file.handle, into, capacity, got);
  if (code != 0) return code;
  AddToSum(file, into, got);
  return 0;
}
