# The check's ends under an address-space limit (ulimit -v), in MiB, as the
# README's Troubleshooting and the manual page state them; the test
# memory_bounds_stated checks that both state these, and the end-to-end
# sweep allows a silent fault only a little above where they say it ends.
#
# Below this much, the dynamic build stops with PanicError: the need of
# Debian 12's mimalloc, then of Debian 13's.
set(MVC_NEEDS_WITH_MIMALLOC_2_MIB 36)
set(MVC_NEEDS_WITH_MIMALLOC_3_MIB 9)
# The static release executable cannot start below this much, nor under a
# data limit (ulimit -d) of this much or less.
set(MVC_STATIC_STARTS_FROM_MIB 34)
set(MVC_STATIC_DATA_LIMIT_MIB 32)
# mimalloc 3 faults under a limit in this range.
set(MVC_MIMALLOC_3_FAULTS_FROM_MIB 6.5)
set(MVC_MIMALLOC_3_FAULTS_UP_TO_MIB 8.5)

# Below these limits, in KiB, the end-to-end sweep lets the allocator kill
# the check by SIGSEGV before it writes anything: each figure above, which
# is "about", with a step or a few of the sweep's 512 KiB beyond it.
set(MVC_STATIC_SILENT_FAULT_BELOW_KIB 36864)
set(MVC_MIMALLOC_3_SILENT_FAULT_BELOW_KIB 9216)
