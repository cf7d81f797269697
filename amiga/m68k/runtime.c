/* What GCC calls on a 68000 and the C library would otherwise give: 32-bit
   multiply and divide (Debian's libgcc has them in 68020 instructions only)
   and the memory functions it may emit for copies and clears. */
#include <stddef.h>
#include <stdint.h>

uint32_t __mulsi3(uint32_t a, uint32_t b);
uint32_t __udivsi3(uint32_t n, uint32_t d);
uint32_t __umodsi3(uint32_t n, uint32_t d);
int32_t __divsi3(int32_t n, int32_t d);
int32_t __modsi3(int32_t n, int32_t d);
void* memcpy(void* to, const void* from, size_t count);
void* memmove(void* to, const void* from, size_t count);
void* memset(void* to, int value, size_t count);
int memcmp(const void* a, const void* b, size_t count);

/* Shift and add: every set bit of b adds a copy of a shifted to that bit, so b = 5 gives a + 4a.
   Overflow drops the high bits, which makes the result right for signed operands too. */
uint32_t __mulsi3(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  while (b) {
    if (b & 1) product += a;
    a <<= 1;
    b >>= 1;
  }
  return product;
}

/* Long division in binary, one quotient bit per round from bit 31 down; the four divide and modulo
   functions all rest on it. */
static uint32_t DivMod(uint32_t n, uint32_t d, uint32_t* remainder) {
  uint32_t quotient = 0, rest = 0;
  int bit;
  /* A zero divisor gets a fixed answer instead of a trap: all ones, with n as the remainder. */
  if (d == 0) {
    *remainder = n;
    return 0xFFFFFFFFu;
  }
  for (bit = 31; bit >= 0; --bit) {
    /* The shift cannot overflow: rest is at most the bits of n taken so far, fewer than 32 before
       this step. */
    rest = rest << 1 | ((n >> bit) & 1);
    if (rest >= d) {
      rest -= d;
      quotient |= 1u << bit;
    }
  }
  *remainder = rest;
  return quotient;
}

uint32_t __udivsi3(uint32_t n, uint32_t d) {
  uint32_t rest;
  return DivMod(n, d, &rest);
}

uint32_t __umodsi3(uint32_t n, uint32_t d) {
  uint32_t rest;
  DivMod(n, d, &rest);
  return rest;
}

int32_t __divsi3(int32_t n, int32_t d) {
  uint32_t rest;
  const int negative = (n < 0) != (d < 0);
  /* Magnitudes are taken in unsigned arithmetic, so INT32_MIN becomes 0x80000000 without signed
     overflow. The quotient truncates toward zero: -7 / 2 gives 3, then -3. */
  const uint32_t q =
      DivMod(n < 0 ? 0u - (uint32_t)n : (uint32_t)n, d < 0 ? 0u - (uint32_t)d : (uint32_t)d, &rest);
  return negative ? -(int32_t)q : (int32_t)q;
}

int32_t __modsi3(int32_t n, int32_t d) {
  uint32_t rest;
  DivMod(n < 0 ? 0u - (uint32_t)n : (uint32_t)n, d < 0 ? 0u - (uint32_t)d : (uint32_t)d, &rest);
  /* The remainder takes the sign of n alone: -7 % 2 is -1, matching -3 * 2 - 1. */
  return n < 0 ? -(int32_t)rest : (int32_t)rest;
}

void* memcpy(void* to, const void* from, size_t count) {
  uint8_t* t = (uint8_t*)to;
  const uint8_t* f = (const uint8_t*)from;
  while (count--) *t++ = *f++;
  return to;
}

void* memmove(void* to, const void* from, size_t count) {
  uint8_t* t = (uint8_t*)to;
  const uint8_t* f = (const uint8_t*)from;
  /* Copy direction follows the overlap: upward when the target lies lower, else from the last byte
     down, so no source byte is overwritten before it is read. */
  if (t < f) {
    while (count--) *t++ = *f++;
  } else {
    while (count--) t[count] = f[count];
  }
  return to;
}

void* memset(void* to, int value, size_t count) {
  uint8_t* t = (uint8_t*)to;
  while (count--) *t++ = (uint8_t)value;
  return to;
}

int memcmp(const void* a, const void* b, size_t count) {
  const uint8_t* x = (const uint8_t*)a;
  const uint8_t* y = (const uint8_t*)b;
  for (; count; --count, ++x, ++y) {
    /* Bytes compare unsigned, so 0x80 ranks above 0x7F. */
    if (*x != *y) return *x < *y ? -1 : 1;
  }
  return 0;
}
