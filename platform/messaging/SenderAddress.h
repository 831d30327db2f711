// The sender's address as the SMS transport writes it on a received
// message (PR_SENDER_EMAIL_ADDRESS): the bare number, or "Name <number>"
// when the network or the contacts gave a name. Everything that acts on the
// sender's number (a reply, a call, a forward, an export to another
// program) takes it apart here, so that all of them agree on one reading.
#pragma once

#include <string>
#include <string_view>

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

// The number in a sender's address: what lies between the last "<" and the
// final ">" when the address ends with ">", otherwise the whole address
// ("Anna <+3630111>" gives "+3630111").
std::u16string SenderNumber(std::u16string_view sender);

}  // namespace platform

#pragma GCC visibility pop
