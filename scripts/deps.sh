#!/usr/bin/env bash
# Installs what building and testing the door needs, when it is missing (Debian).
set -euo pipefail
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v ninja >/dev/null || need+=(ninja-build)
command -v pkg-config >/dev/null || need+=(pkg-config)
if [ "${1:-}" = test ]; then
  [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
  [ -f /usr/include/vterm.h ] || need+=(libvterm-dev)
  [ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
  command -v tmux >/dev/null || need+=(tmux)
  command -v python3 >/dev/null || need+=(python3)
  # The echomail tests run two FTN systems on loopback from Debian's mailer and tosser.
  command -v binkd >/dev/null || [ -x /usr/sbin/binkd ] || need+=(binkd)
  command -v crashmail >/dev/null || need+=(crashmail)
  # A caller's line at modem speed: a private loopback shaped with ip and tc.
  [ -x /usr/sbin/tc ] || [ -x /sbin/tc ] || need+=(iproute2)
fi
if [ "${1:-}" = fuzz ]; then
  command -v clang++ >/dev/null || need+=(clang)
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
    need+=(libclang-rt-dev)
fi
if [ "${1:-}" = valgrind ]; then
  command -v valgrind >/dev/null || need+=(valgrind)
fi
if [ "${1:-}" = package ]; then
  # CPack finds the package's library dependencies with these.
  command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
  command -v file >/dev/null || need+=(file)
  # scripts/test-package.sh has the built package judged by Debian's own checker.
  command -v lintian >/dev/null || need+=(lintian)
fi
if [ "${1:-}" = bench ]; then
  [ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
  command -v strace >/dev/null || need+=(strace)
  [ -x /usr/sbin/tc ] || [ -x /sbin/tc ] || need+=(iproute2)
fi
if [ "${1:-}" = browser ]; then
  command -v chromium >/dev/null || need+=(chromium)
fi
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "Installing: ${need[*]}"
  $sudo apt-get update -qq
  # binkd's package starts a mailer listening on every address: no service is started while
  # installing (a policy of our own where the machine has none), and it is disabled after.
  policy=/usr/sbin/policy-rc.d own_policy=""
  if [[ " ${need[*]} " == *" binkd "* ]] && [ ! -e $policy ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee $policy >/dev/null
    $sudo chmod 755 $policy
    own_policy=1
  fi
  status=0
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}" || status=$?
  [ -z "$own_policy" ] || $sudo rm -f $policy
  [ $status -eq 0 ] || exit $status
  if [[ " ${need[*]} " == *" binkd "* ]]; then
    if command -v systemctl >/dev/null; then
      [ ! -d /run/systemd/system ] || $sudo systemctl stop binkd.service >/dev/null 2>&1 || true
      $sudo systemctl disable binkd.service >/dev/null 2>&1 || true
    fi
    $sudo update-rc.d binkd disable >/dev/null 2>&1 || true
  fi
fi
