// The observer's dump: every sequence as a plain-text file, one file per sequence, so
// that two analysis runs can be compared line by line.
//
// The dump directory "Natv_{符号}:{周期}_{first}_{last}" (first and last: the 时间戳 of
// the first and last raw bar, both 0 without bars) is created inside a root directory
// and reused when it exists. Files, in this order (each is its lines joined by a line
// feed plus one final line feed, UTF-8; files already there are replaced):
//   1. 笔序列, 2. 笔_中枢序列, then for each level i below 线段分析层次 线段序列组[i] and
//      中枢序列组[i], then the extended and the mixed extended groups the same way:
//      "{标识 of the first element}.txt", only when the sequence is non-empty;
//   6. KovraK线序列: "KovraK序列_数据文本.txt", always;
//   7. 分型序列: "分型序列_数据文本.txt", always.
// The raw bars and the caller's merged bars are not dumped.
//
// The symbol and the labels are data, never paths: in the directory name and the file
// names the bytes "/", "\", NUL and "%" are written as "%2F", "%5C", "%00" and "%25"
// (reversible, and no name can leave the dump directory; "." and ".." cannot either,
// as the name always has a prefix or the ".txt" suffix). Other symbols and labels,
// "btcusd" or "中枢<笔>", stay as they are.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "business/observer.h"

namespace kovra::business {

// The name of a dump directory or file part: `名` with "/", "\", NUL and "%" encoded.
std::string 安全文件名(std::string_view 名);

// The dump directory's own name for the state `s`.
std::string 转存目录名(const 观察者状态& s);

// The operating system's temporary-files directory ($TMPDIR when it names a directory,
// else "/tmp").
std::string 临时目录();

// Makes the directory `名` inside `根` (and the root, when missing) and returns its path,
// or "" when it cannot be made (a root with a NUL byte, which the system would read only
// up to the NUL; a root under a regular file; no permission; a name too long): that is
// logged at error level, target `日志目标`, "创建目录失败: {目录} -> {错误}".
std::string 建转存目录(std::string_view 根, std::string_view 名, std::string_view 日志目标);

// Writes the dump of `s` under `根` and returns the dump directory's path, or "" when
// the directory cannot be made (a root with a NUL byte, a root under a regular file, no
// permission, a name too long): that is logged at error level, target
// kovra::business::observer, "创建目录失败: {目录} -> {错误}". A file that cannot be
// written is logged at error level ("保存文件失败: {文件} -> {错误}") and skipped; the
// next file is still tried. A level count above the levels present ends the dump with
// 内部故障 (层越界) at the first missing level; the files written before it stay. A
// finished dump logs the warning "全部数据拆分保存完成，目录：{目录}".
//
// The caller keeps `s` unchanged for the duration (the observer's read lock).
std::string 保存数据(const 观察者状态& s, std::string_view 根);

// The same for an observer, under its read lock; `根` absent: the temporary-files
// directory. Must not be called while holding the observer's lock.
std::string 测试_保存数据(const 观察者& o, const std::optional<std::string>& 根);

}  // namespace kovra::business
