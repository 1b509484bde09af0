#pragma once
// The commands of the main window's launcher, by the numbers its buttons and
// the shortcut arguments use, and the openers the record modules install.

namespace LauncherCommand {
inline constexpr int PasswordChange = 0; // not a button: asked for a default password
inline constexpr int Organizations = 1; // "党组织信息管理"
inline constexpr int Members = 2; // "党员信息管理"
inline constexpr int Applicants = 3; // "申请入党人信息管理"
inline constexpr int Statistics = 4; // the statistics program
inline constexpr int ReportDesign = 5; // "报表设计" (system maintenance on a network client)
inline constexpr int Administration = 6; // "系统维护"
inline constexpr int Exit = 7;
} // namespace LauncherCommand
