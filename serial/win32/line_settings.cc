#include "serial/win32/line_settings.h"

namespace mivo {

void ApplyLinkSettings(DCB& dcb, uint32_t rate) {
  dcb.BaudRate = rate;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  // A cable without DSR (most null-modem ones to an Amiga) would hold every
  // byte sent, or drop every byte received.
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  // XON and XOFF are ordinary bytes of a binary transfer: a driver that left
  // software flow control on would swallow them.
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fTXContinueOnXoff = TRUE;
  // Zero bytes are data, and a damaged byte must reach the checksum as it
  // came, not as a replacement character.
  dcb.fNull = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fAbortOnError = FALSE;
}

const char* LinkSettingNotHeld(const DCB& wanted, const DCB& held) {
  // fTXContinueOnXoff is left out: it acts only with fInX, which is off, and
  // some drivers (Wine's) do not keep it.
  if (held.BaudRate != wanted.BaudRate) return "baud rate";
  if (held.ByteSize != wanted.ByteSize) return "data bits";
  if (held.Parity != wanted.Parity) return "parity";
  if (held.StopBits != wanted.StopBits) return "stop bits";
  if (held.fBinary != wanted.fBinary) return "binary mode";
  if (held.fParity != wanted.fParity) return "parity check";
  if (held.fOutxCtsFlow != wanted.fOutxCtsFlow) return "CTS flow control";
  if (held.fOutxDsrFlow != wanted.fOutxDsrFlow) return "DSR flow control";
  if (held.fDsrSensitivity != wanted.fDsrSensitivity) return "DSR sensitivity";
  if (held.fDtrControl != wanted.fDtrControl) return "DTR";
  if (held.fRtsControl != wanted.fRtsControl) return "RTS";
  if (held.fOutX != wanted.fOutX || held.fInX != wanted.fInX) return "XON/XOFF flow control";
  if (held.fNull != wanted.fNull) return "null stripping";
  if (held.fErrorChar != wanted.fErrorChar) return "error replacement";
  if (held.fAbortOnError != wanted.fAbortOnError) return "abort on error";
  return nullptr;
}

}  // namespace mivo
