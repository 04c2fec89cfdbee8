#pragma once

// Marks the functions of the audio path. In a build with clang's real-time sanitizer
// (-fsanitize=realtime) every allocation, lock or blocking system call made while such a
// function is on the stack is reported; in every other build the mark is empty.
#if defined(__has_feature)
 #if __has_feature(realtime_sanitizer)
  #define BRAKKOR_NONBLOCKING [[clang::nonblocking]]
 #endif
#endif

#ifndef BRAKKOR_NONBLOCKING
 #define BRAKKOR_NONBLOCKING
#endif
