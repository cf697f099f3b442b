/*
 * Converts one domain label to its ASCII form through libidn2 and hands back a copy, so the
 * library's buffer never leaves this file.
 */
#include "window_shell/idna.h"

#include <idn2.h>

#include <cstdint>
#include <memory>

namespace lumaro::window_shell {
namespace {

struct Idn2Free {
  void operator()(char* p) const { idn2_free(p); }
};

}  // namespace

std::optional<std::string> idna_to_ascii(std::string_view label) {
  const std::string text(label);
  char* converted = nullptr;
  const int status = idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(text.c_str()),
                                    reinterpret_cast<std::uint8_t**>(&converted),
                                    IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
  // Takes the buffer before the status is checked, so both returns free it.
  const std::unique_ptr<char, Idn2Free> owned(converted);
  if (status != IDN2_OK) return std::nullopt;
  return std::string(owned.get());
}

}  // namespace lumaro::window_shell
