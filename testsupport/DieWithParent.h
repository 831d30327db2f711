// The command prefix that makes a daemon a test starts end when the test's
// process ends, whatever way it ends (setpriv from util-linux sets the
// parent-death signal, which lasts through the exec of the daemon).
#pragma once

namespace quilltest {

inline constexpr char kDieWithParent[] = "/usr/bin/setpriv --pdeathsig KILL ";

}  // namespace quilltest
