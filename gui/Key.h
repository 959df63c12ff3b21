// Keys. A Key is a 32-bit word: a key code in the low 16 bits (the set-1
// scan code of a main key, 96 to 111 for keys that arrive with the extended
// prefix, 256 and up for keys and states without a scan code) and the
// modifier flags above it. The window slots carry keys as plain words.
//
//   uint key = KeyValue(KeyCode::c, keyCtrl);          // PredefinedKey::ctrlC
//   if (FoldKey(key) == KeyValue(KeyCode::enter)) ...  // keypad Enter too
#pragma once

#include "com/instance.h"

namespace ovrin::gui {

constexpr uint keyShift = 0x10000;
constexpr uint keyCtrl = 0x20000;
constexpr uint keyAlt = 0x40000;
constexpr uint keyCodeMask = 0xFFFF;

// Every KeyCode name with its value, in registration order: where names
// share a value, the first one listed is the one a key prints as.
#define OVRIN_KEY_CODES(K) \
  K(escape, 1) K(k1, 2) K(bang, 2) K(k2, 3) K(commercial, 3) K(k3, 4) K(pound, 4) K(k4, 5) \
  K(dollar, 5) K(k5, 6) K(percent, 6) K(k6, 7) K(circumflex, 7) K(k7, 8) K(ampersand, 8) \
  K(k8, 9) K(star, 9) K(k9, 10) K(leftParanthesis, 10) K(k0, 11) K(rightParanthesis, 11) \
  K(minus, 12) K(underscore, 12) K(equal, 13) K(plus, 13) K(backSpace, 14) K(tab, 15) \
  K(q, 16) K(w, 17) K(e, 18) K(r, 19) K(t, 20) K(y, 21) K(u, 22) K(i, 23) K(o, 24) K(p, 25) \
  K(leftBracket, 26) K(rightBracket, 27) K(enter, 28) K(leftControl, 29) K(a, 30) K(s, 31) \
  K(d, 32) K(f, 33) K(g, 34) K(h, 35) K(j, 36) K(k, 37) K(l, 38) K(semicolon, 39) \
  K(colon, 39) K(quote, 40) K(doubleQuote, 40) K(tilde, 41) K(backQuote, 41) \
  K(leftShift, 42) K(backSlash, 43) K(pipe, 43) K(z, 44) K(x, 45) K(c, 46) K(v, 47) \
  K(b, 48) K(n, 49) K(m, 50) K(comma, 51) K(smallerThan, 51) K(period, 52) \
  K(greaterThan, 52) K(slash, 53) K(questionMark, 53) K(rightShift, 54) K(keyPadStar, 55) \
  K(leftAlt, 56) K(space, 57) K(capsLock, 58) K(f1, 59) K(f2, 60) K(f3, 61) K(f4, 62) \
  K(f5, 63) K(f6, 64) K(f7, 65) K(f8, 66) K(f9, 67) K(f10, 68) K(numLock, 69) \
  K(scrollLock, 70) K(keyPadHome, 71) K(keyPad7, 71) K(keyPadUp, 72) K(keyPad8, 72) \
  K(keyPadPageUp, 73) K(keyPad9, 73) K(keyPadMinus, 74) K(keyPadLeft, 75) K(keyPad4, 75) \
  K(keyPad5, 76) K(keyPadRight, 77) K(keyPad6, 77) K(keyPadPlus, 78) K(keyPadEnd, 79) \
  K(keyPad1, 79) K(keyPadDown, 80) K(keyPad2, 80) K(keyPadPageDown, 81) K(keyPad3, 81) \
  K(keyPadInsert, 82) K(keyPad0, 82) K(keyPadDelete, 83) K(f11, 87) K(f12, 88) \
  K(keyPadEnter, 96) K(rightControl, 97) K(keyPadSlash, 98) K(printScreen, 99) \
  K(rightAlt, 100) K(pauseBreak, 101) K(home, 102) K(up, 103) K(pageUp, 104) K(left, 105) \
  K(right, 106) K(end, 107) K(down, 108) K(pageDown, 109) K(insert, 110) K(del, 111) \
  K(shift, 256) K(alt, 257) K(control, 258) K(wheelUp, 259) K(wheelDown, 260) \
  K(hotKey, 261) K(defaultKey, 262) K(capsState, 263) K(numState, 264) K(scrollState, 265) \
  K(play, 513) K(record, 514) K(pause, 515) K(rewind, 516) K(fastForward, 517) \
  K(previousTrack, 518) K(nextTrack, 519) K(stop, 520) K(eject, 521) K(volumeUp, 522) \
  K(volumeDown, 523) K(mute, 524) K(remoteHome, 531) K(back, 59) K(menu1, 60) K(menu2, 61) \
  K(menu3, 62) K(menu4, 63) K(select, 28)

#define OVRIN_KEY_CODE_ENUMERATOR(name, value) name = value,
enum class KeyCode : uint { OVRIN_KEY_CODES(OVRIN_KEY_CODE_ENUMERATOR) };
#undef OVRIN_KEY_CODE_ENUMERATOR

constexpr uint KeyValue(KeyCode code, uint modifiers = 0) {
  return static_cast<uint>(code) | modifiers;
}
constexpr uint KeyCodeOf(uint key) { return key & keyCodeMask; }

// The common combinations, each a modifier and the key code the rest of its
// name names (a digit d is the key kd).
#define OVRIN_PREDEFINED_KEYS(P) \
  P(alt0, keyAlt, k0) P(alt1, keyAlt, k1) P(alt2, keyAlt, k2) P(alt3, keyAlt, k3) \
  P(alt4, keyAlt, k4) P(alt5, keyAlt, k5) P(alt6, keyAlt, k6) P(alt7, keyAlt, k7) \
  P(alt8, keyAlt, k8) P(alt9, keyAlt, k9) P(altA, keyAlt, a) P(altB, keyAlt, b) \
  P(altC, keyAlt, c) P(altD, keyAlt, d) P(altE, keyAlt, e) P(altF, keyAlt, f) \
  P(altG, keyAlt, g) P(altH, keyAlt, h) P(altI, keyAlt, i) P(altJ, keyAlt, j) \
  P(altK, keyAlt, k) P(altL, keyAlt, l) P(altM, keyAlt, m) P(altN, keyAlt, n) \
  P(altO, keyAlt, o) P(altP, keyAlt, p) P(altQ, keyAlt, q) P(altR, keyAlt, r) \
  P(altS, keyAlt, s) P(altT, keyAlt, t) P(altU, keyAlt, u) P(altV, keyAlt, v) \
  P(altW, keyAlt, w) P(altX, keyAlt, x) P(altY, keyAlt, y) P(altZ, keyAlt, z) \
  P(altF1, keyAlt, f1) P(altF2, keyAlt, f2) P(altF3, keyAlt, f3) P(altF4, keyAlt, f4) \
  P(altF5, keyAlt, f5) P(altF6, keyAlt, f6) P(altF7, keyAlt, f7) P(altF8, keyAlt, f8) \
  P(altF9, keyAlt, f9) P(altF10, keyAlt, f10) P(altF11, keyAlt, f11) P(altF12, keyAlt, f12) \
  P(altLeft, keyAlt, left) P(altRight, keyAlt, right) P(altUp, keyAlt, up) \
  P(altDown, keyAlt, down) P(altEnter, keyAlt, enter) P(altKeyPadEnter, keyAlt, keyPadEnter) \
  P(altHome, keyAlt, home) P(altEnd, keyAlt, end) P(altMinus, keyAlt, minus) \
  P(altSpace, keyAlt, space) \
  P(ctrl0, keyCtrl, k0) P(ctrl1, keyCtrl, k1) P(ctrl2, keyCtrl, k2) P(ctrl3, keyCtrl, k3) \
  P(ctrl4, keyCtrl, k4) P(ctrl5, keyCtrl, k5) P(ctrl6, keyCtrl, k6) P(ctrl7, keyCtrl, k7) \
  P(ctrl8, keyCtrl, k8) P(ctrl9, keyCtrl, k9) P(ctrlA, keyCtrl, a) P(ctrlB, keyCtrl, b) \
  P(ctrlC, keyCtrl, c) P(ctrlD, keyCtrl, d) P(ctrlE, keyCtrl, e) P(ctrlF, keyCtrl, f) \
  P(ctrlG, keyCtrl, g) P(ctrlH, keyCtrl, h) P(ctrlI, keyCtrl, i) P(ctrlJ, keyCtrl, j) \
  P(ctrlK, keyCtrl, k) P(ctrlL, keyCtrl, l) P(ctrlM, keyCtrl, m) P(ctrlN, keyCtrl, n) \
  P(ctrlO, keyCtrl, o) P(ctrlP, keyCtrl, p) P(ctrlQ, keyCtrl, q) P(ctrlR, keyCtrl, r) \
  P(ctrlS, keyCtrl, s) P(ctrlT, keyCtrl, t) P(ctrlU, keyCtrl, u) P(ctrlV, keyCtrl, v) \
  P(ctrlW, keyCtrl, w) P(ctrlX, keyCtrl, x) P(ctrlY, keyCtrl, y) P(ctrlZ, keyCtrl, z) \
  P(ctrlF1, keyCtrl, f1) P(ctrlF2, keyCtrl, f2) P(ctrlF3, keyCtrl, f3) \
  P(ctrlF4, keyCtrl, f4) P(ctrlF5, keyCtrl, f5) P(ctrlF6, keyCtrl, f6) \
  P(ctrlF7, keyCtrl, f7) P(ctrlF8, keyCtrl, f8) P(ctrlF9, keyCtrl, f9) \
  P(ctrlF10, keyCtrl, f10) P(ctrlF11, keyCtrl, f11) P(ctrlF12, keyCtrl, f12) \
  P(ctrlLeft, keyCtrl, left) P(ctrlRight, keyCtrl, right) P(ctrlUp, keyCtrl, up) \
  P(ctrlDown, keyCtrl, down) P(ctrlEnter, keyCtrl, enter) P(ctrlHome, keyCtrl, home) \
  P(ctrlEnd, keyCtrl, end) P(ctrlPageUp, keyCtrl, pageUp) P(ctrlPageDown, keyCtrl, pageDown) \
  P(ctrlInsert, keyCtrl, insert) \
  P(shiftTab, keyShift, tab) P(shiftF1, keyShift, f1) P(shiftF2, keyShift, f2) \
  P(shiftF3, keyShift, f3) P(shiftF4, keyShift, f4) P(shiftF5, keyShift, f5) \
  P(shiftF6, keyShift, f6) P(shiftF7, keyShift, f7) P(shiftF8, keyShift, f8) \
  P(shiftF9, keyShift, f9) P(shiftF10, keyShift, f10) P(shiftF11, keyShift, f11) \
  P(shiftF12, keyShift, f12) P(shiftInsert, keyShift, insert)

#define OVRIN_PREDEFINED_KEY_ENUMERATOR(name, modifier, code) \
  name = KeyValue(KeyCode::code, modifier),
enum class PredefinedKey : uint { OVRIN_PREDEFINED_KEYS(OVRIN_PREDEFINED_KEY_ENUMERATOR) };
#undef OVRIN_PREDEFINED_KEY_ENUMERATOR

constexpr uint KeyValue(PredefinedKey key) { return static_cast<uint>(key); }

// The bits of a mouse event's or a key's modifier word (a Key's bits 16 to
// 31 seen alone).
struct Modifiers {
  static constexpr uint shift = 1u << 0;
  static constexpr uint ctrl = 1u << 1;
  static constexpr uint alt = 1u << 2;
  static constexpr uint left = 1u << 3;  // mouse buttons held
  static constexpr uint middle = 1u << 4;
  static constexpr uint right = 1u << 5;
  static constexpr uint isActivate = 1u << 6;    // the press activated the window
  static constexpr uint isSideEffect = 1u << 7;  // a consequence of another event
  static constexpr uint closingDropDown = 1u << 8;
};

// The SmartKey of a key: left and right modifier keys become the generic
// ones and keypad keys their main-keyboard counterparts; the modifier bits
// stay.
uint FoldKey(uint key);

// The key code of a scan code that arrived with the extended (E0) prefix;
// 0 for a scan code that has none.
uint GetExtendedKeyCode(uint scanCode);
// The US-layout character of a key code, shifted or not; 128 when the key
// has none.
char GetKeyCharacter(uint code, bool shifted);
constexpr char noKeyCharacter = char(128);

// The name a key code alone prints as (its first KeyCode name); null for a
// code without one.
const char* KeyCodeName(uint code);

}  // namespace ovrin::gui
