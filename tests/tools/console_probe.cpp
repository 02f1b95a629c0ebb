// A small program that runs the real console the way grovan does, for the
// pseudo-terminal tests.  It shows "READY ...", then names every key it
// reads on a line of its own ("KEY Up", "KEY Character 97") until one of
// the keys that end it:
//   q  returns from main (the console puts the terminal back as it goes)
//   f  raises a fault, which main catches and reports (exit code 1)
//   x  calls exit(3) without putting anything back itself
//   d  meets a defect of the program (grovan::defect)
//   e  throws an exception that nothing catches
// SIGTERM, SIGHUP and SIGQUIT from outside end it with the signal.  While
// it waits, the cursor is a block and then hidden, so that a way out that
// forgets the cursor leaves it hidden.  Without a terminal it ends at once
// with exit code 2.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "core/fault.h"
#include "devices/console.h"
#include "devices/open_console.h"

namespace {

const char* kindName(grovan::KeyKind kind) {
  using grovan::KeyKind;
  switch (kind) {
    case KeyKind::Character:
      return "Character";
    case KeyKind::Escape:
      return "Escape";
    case KeyKind::Break:
      return "Break";
    case KeyKind::Up:
      return "Up";
    case KeyKind::Down:
      return "Down";
    case KeyKind::Left:
      return "Left";
    case KeyKind::Right:
      return "Right";
    case KeyKind::Home:
      return "Home";
    case KeyKind::End:
      return "End";
    case KeyKind::Insert:
      return "Insert";
    case KeyKind::Delete:
      return "Delete";
    case KeyKind::PageUp:
      return "PageUp";
    case KeyKind::PageDown:
      return "PageDown";
    case KeyKind::CtrlLeft:
      return "CtrlLeft";
    case KeyKind::CtrlRight:
      return "CtrlRight";
    case KeyKind::CtrlHome:
      return "CtrlHome";
    case KeyKind::CtrlEnd:
      return "CtrlEnd";
    case KeyKind::CtrlPageUp:
      return "CtrlPageUp";
    case KeyKind::CtrlPageDown:
      return "CtrlPageDown";
    case KeyKind::ShiftTab:
      return "ShiftTab";
    case KeyKind::Function:
      return "Function";
    case KeyKind::Alt:
      return "Alt";
    case KeyKind::Unknown:
      return "Unknown";
    case KeyKind::WindowChanged:
      return "WindowChanged";
    case KeyKind::Continued:
      return "Continued";
  }
  return "?";
}

std::string describe(const grovan::Key& key) {
  std::string text = std::string("KEY ") + kindName(key.kind);
  if (key.kind == grovan::KeyKind::Character || key.kind == grovan::KeyKind::Alt)
    text += " " + std::to_string(key.byte);
  if (key.kind == grovan::KeyKind::Function) text += " " + std::to_string(key.number);
  return text;
}

int run(grovan::Console& console) {
  grovan::KeyInput* keys = console.keyInput();
  if (!keys) return 2;  // the probe runs on a terminal only
  console.setCursorShape(grovan::CursorShape::HalfBlock);
  console.setCursorShape(grovan::CursorShape::Hidden);
  console.writeText("READY in=" + std::to_string(console.inputIsTerminal()) +
                    " out=" + std::to_string(console.outputIsTerminal()) +
                    " width=" + std::to_string(console.width()));
  console.writeLineEnd();
  for (;;) {
    const grovan::Key key = keys->readKey();
    console.writeText(describe(key));
    console.writeLineEnd();
    if (key.kind != grovan::KeyKind::Character) continue;
    if (key.byte == 'q') return 0;
    if (key.byte == 'f') grovan::raiseFault(grovan::FaultCode::Overflow);
    if (key.byte == 'x') std::exit(3);
    if (key.byte == 'd') grovan::defect("the probe's defect");
    if (key.byte == 'e') throw std::logic_error("the probe's exception");
  }
}

}  // namespace

int main() {
  auto console = grovan::openConsole();
  try {
    return run(*console);
  } catch (const grovan::Fault& fault) {
    console->writeText(std::string("FAULT ") + std::string(grovan::faultMessage(fault.code())));
    console->writeLineEnd();
    return 1;
  }
}
