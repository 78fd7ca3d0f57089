#pragma once
// Where the program is found on the session bus. The adaptor's "D-Bus Interface" class info
// repeats kInterface as a literal, since moc reads no constants.
namespace quorvin::bus {

inline constexpr char kService[] = "org.veltoquorvin.Quorvin";
inline constexpr char kPath[] = "/org/veltoquorvin/Quorvin";
inline constexpr char kInterface[] = "org.veltoquorvin.Quorvin";
// The error a failed call replies with; its message is the error's own.
inline constexpr char kFailed[] = "org.veltoquorvin.Quorvin.Error.Failed";
// A reclaim that ran but gave back only a part, or nothing, of what was asked; the message is its
// report line.
inline constexpr char kPartial[] = "org.veltoquorvin.Quorvin.Error.Partial";
inline constexpr char kNothing[] = "org.veltoquorvin.Quorvin.Error.NothingFreed";

} // namespace quorvin::bus
