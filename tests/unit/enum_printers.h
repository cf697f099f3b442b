/*
 * Gives GoogleTest readable names for the program's enums in failure messages. Each PrintTo
 * overload hands its stream, the type's name and a table of values and names to print_named, which
 * writes the type, "::" and the matching name. A test file that compares one of these enums needs
 * this include: GoogleTest's printing templates are shared by all files of a program, and files
 * that disagree on whether a PrintTo exists would define the same template in two ways.
 */
#pragma once
// GoogleTest prints an enum it has no printer for as its bytes
// ("4-byte object <01-00 00-00>"): these name the value instead
// ("LoadAction::Reload"), also inside vectors and optionals. Found by
// argument-dependent lookup, so each sits in its enum's namespace.
#include <initializer_list>
#include <ostream>
#include <string_view>
#include <utility>

#include "load_supervisor.h"
#include "page_bundle.h"
#include "window_shell/access.h"
#include "window_shell/authentication.h"
#include "window_shell/dead_end.h"
#include "window_shell/engine.h"
#include "window_shell/recovery.h"
#include "window_shell/sandbox_choice.h"
#include "window_shell/stuck_playback.h"
#include "window_shell/view_navigation.h"
#include "window_shell/viewer_keys.h"

namespace lumaro::test_printers {

// A value the table lacks (one added to the enum since) prints as its number.
template <typename Enum>
void print_named(std::ostream* out, std::string_view type, Enum value,
                 std::initializer_list<std::pair<Enum, std::string_view>> names) {
  *out << type << "::";
  // A linear search that stops at the first match, enough for tables this short. With
  // LoadAction::Reload the output is "LoadAction::Reload"; a value numbered 7 that is not in the
  // table gives "LoadAction::(7)". The fallback casts to long long because a scoped enum has no
  // stream output, and a char-sized one would otherwise print as a character.
  for (const auto& [named, name] : names) {
    if (named == value) {
      *out << name;
      // Leaving here keeps the numeric fallback below for values that no entry matched.
      return;
    }
  }
  *out << '(' << static_cast<long long>(value) << ')';
}

}  // namespace lumaro::test_printers

namespace lumaro {

// Inline because several test files include this header, and without it the linker would find the
// function defined more than once. GoogleTest looks for this exact shape: the value first, then a
// pointer to the stream.
inline void PrintTo(LoadAction value, std::ostream* out) {
  // Enum is deduced from value alone, since the nested braces take no part in deduction. The table
  // therefore needs no type of its own, and an entry from another enum class does not compile.
  test_printers::print_named(out, "LoadAction", value,
                             {{LoadAction::None, "None"}, {LoadAction::Reload, "Reload"}, {LoadAction::Reveal, "Reveal"}});
}

inline void PrintTo(RevealFocus value, std::ostream* out) {
  test_printers::print_named(out, "RevealFocus", value,
                             {{RevealFocus::Raise, "Raise"}, {RevealFocus::Attention, "Attention"}});
}

inline void PrintTo(DigestKind value, std::ostream* out) {
  test_printers::print_named(out, "DigestKind", value, {{DigestKind::Script, "Script"}, {DigestKind::Style, "Style"}});
}

}  // namespace lumaro

namespace lumaro::window_shell {

// Argument-dependent lookup searches the namespace an enum is declared in but not the one around
// it, so the overloads for window_shell enums would not be found from the lumaro block above.
inline void PrintTo(Access value, std::ostream* out) {
  test_printers::print_named(out, "Access", value,
                             {{Access::ApplicationCommand, "ApplicationCommand"},
                              {Access::BuiltInCommand, "BuiltInCommand"},
                              {Access::Refused, "Refused"}});
}

// The names are typed by hand next to the values. Renaming an enumerator breaks the build at the
// value, but the text beside it has to be changed by hand.
inline void PrintTo(Compositing value, std::ostream* out) {
  test_printers::print_named(out, "Compositing", value,
                             {{Compositing::Software, "Software"}, {Compositing::Hardware, "Hardware"}});
}

inline void PrintTo(PageLoadKind value, std::ostream* out) {
  test_printers::print_named(out, "PageLoadKind", value,
                             {{PageLoadKind::Started, "Started"}, {PageLoadKind::Finished, "Finished"}, {PageLoadKind::Resource, "Resource"}});
}

inline void PrintTo(LoadFailure value, std::ostream* out) {
  test_printers::print_named(out, "LoadFailure", value,
                             {{LoadFailure::Network, "Network"}, {LoadFailure::Certificate, "Certificate"}});
}

// With this a failing choose_navigation check reads "NavigationChoice::StayPut" next to the
// address it was given.
inline void PrintTo(NavigationChoice value, std::ostream* out) {
  test_printers::print_named(out, "NavigationChoice", value,
                             {{NavigationChoice::Go, "Go"},
                              {NavigationChoice::StayPut, "StayPut"},
                              {NavigationChoice::Blank, "Blank"}});
}

inline void PrintTo(DeadEnd value, std::ostream* out) {
  test_printers::print_named(out, "DeadEnd", value,
                             {{DeadEnd::Blank, "Blank"}, {DeadEnd::Certificate, "Certificate"}, {DeadEnd::LoadFailed, "LoadFailed"}});
}

inline void PrintTo(Recovery value, std::ostream* out) {
  test_printers::print_named(out, "Recovery", value, {{Recovery::LoadAgain, "LoadAgain"}, {Recovery::Stop, "Stop"}});
}

inline void PrintTo(Sandbox value, std::ostream* out) {
  test_printers::print_named(out, "Sandbox", value,
                             {{Sandbox::On, "On"}, {Sandbox::Off, "Off"}, {Sandbox::Broken, "Broken"}});
}

// Tick is nested in a class, and lookup then uses the namespace around that class, so the overload
// belongs here and not inside StuckPlayback.
inline void PrintTo(StuckPlayback::Tick value, std::ostream* out) {
  using Tick = StuckPlayback::Tick;
  // The alias only shortens the table; the text keeps the full qualified name, as Tick alone would
  // not tell a reader whose it is.
  test_printers::print_named(out, "StuckPlayback::Tick", value,
                             {{Tick::Ask, "Ask"}, {Tick::Wait, "Wait"}, {Tick::Stuck, "Stuck"}});
}

// Other is an enumerator of its own, so it prints by name and not through the numeric fallback.
inline void PrintTo(ViewerKey value, std::ostream* out) {
  test_printers::print_named(out, "ViewerKey", value,
                             {{ViewerKey::Escape, "Escape"}, {ViewerKey::F5, "F5"}, {ViewerKey::F11, "F11"},
                              {ViewerKey::R, "R"}, {ViewerKey::Q, "Q"}, {ViewerKey::W, "W"},
                              {ViewerKey::Plus, "Plus"}, {ViewerKey::Minus, "Minus"}, {ViewerKey::Zero, "Zero"},
                              {ViewerKey::Left, "Left"}, {ViewerKey::Right, "Right"}, {ViewerKey::Other, "Other"}});
}

// All these overloads can share one name because an enum class does not convert to another, so the
// argument's type picks exactly one.
inline void PrintTo(ViewerAction value, std::ostream* out) {
  test_printers::print_named(out, "ViewerAction", value,
                             {{ViewerAction::LeaveFullscreen, "LeaveFullscreen"},
                              {ViewerAction::ToggleFullscreen, "ToggleFullscreen"},
                              {ViewerAction::Reload, "Reload"}, {ViewerAction::ZoomIn, "ZoomIn"},
                              {ViewerAction::ZoomOut, "ZoomOut"}, {ViewerAction::ZoomReset, "ZoomReset"},
                              {ViewerAction::Back, "Back"}, {ViewerAction::Forward, "Forward"},
                              {ViewerAction::Close, "Close"}});
}

inline void PrintTo(PageDeaths::Step value, std::ostream* out) {
  using Step = PageDeaths::Step;
  // Other classes here have a Step too, such as MirrorFailover, so the message needs the outer
  // class to tell them apart.
  test_printers::print_named(out, "PageDeaths::Step", value,
                             {{Step::LoadAgain, "LoadAgain"}, {Step::LoadAgainAfterPause, "LoadAgainAfterPause"},
                              {Step::ShowStoppedPage, "ShowStoppedPage"}, {Step::GiveUpOwnPage, "GiveUpOwnPage"}});
}

inline void PrintTo(PromptChoice value, std::ostream* out) {
  test_printers::print_named(out, "PromptChoice", value,
                             {{PromptChoice::Refuse, "Refuse"}, {PromptChoice::Cancel, "Cancel"},
                              {PromptChoice::AskNow, "AskNow"}, {PromptChoice::AskWhenShown, "AskWhenShown"}});
}

inline void PrintTo(ViewNavigation value, std::ostream* out) {
  test_printers::print_named(out, "ViewNavigation", value,
                             {{ViewNavigation::Refuse, "Refuse"}, {ViewNavigation::Admit, "Admit"},
                              {ViewNavigation::AskShell, "AskShell"}});
}

// Shows up where causes themselves are compared, as in the cause_of checks. The may_ask checks
// compare bools and stream the cause as a number on their own.
inline void PrintTo(DownloadCause value, std::ostream* out) {
  test_printers::print_named(out, "DownloadCause", value,
                             {{DownloadCause::Page, "Page"}, {DownloadCause::UserLink, "UserLink"},
                              {DownloadCause::Unknown, "Unknown"}});
}

}  // namespace lumaro::window_shell
