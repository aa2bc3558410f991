#!/usr/bin/env python3
"""Where a crawler's CPU goes, a file at a time, from a perf profile.

perf_split.py PERF_SCRIPT_OUTPUT FILES HZ

The input is `perf script -F tid,ip,sym,dso` of a `perf record -F HZ
--call-graph dwarf` of one crawl (the capture child or wget2). Each sample
is put in one share: in the kernel, by the system call it was made in
(sockets, files, waits between threads, memory), else by what it was doing
in the program (the tag scanner, URLs and the capture file, requests and
the event loop, the rewrite, the index pages, ...). Prints each share in
milliseconds of CPU and per file.
"""
import collections
import re
import sys

NET_CALLS = {"socket", "connect", "sendto", "send", "sendmsg", "recvfrom", "recv", "recvmsg", "getsockopt",
             "setsockopt", "getpeername", "shutdown", "epoll_wait", "epoll_ctl", "epoll_pwait", "poll", "ppoll",
             "select", "pselect6", "timerfd_settime", "accept", "accept4"}
FILE_CALLS = {"openat": "making and opening files", "open": "making and opening files",
              "creat": "making and opening files", "write": "writing files", "pwrite64": "writing files",
              "writev": "writing files", "read": "reading files", "pread64": "reading files",
              "close": "closing files and sockets", "renameat2": "renaming and removing files",
              "rename": "renaming and removing files", "renameat": "renaming and removing files",
              "unlink": "renaming and removing files", "unlinkat": "renaming and removing files",
              "fsetxattr": "file attributes (times, xattrs, modes)", "utimensat": "file attributes (times, xattrs, modes)",
              "fchmod": "file attributes (times, xattrs, modes)", "ftruncate": "writing files",
              "mkdir": "folders and names (stat, access, mkdir)", "newfstatat": "folders and names (stat, access, mkdir)",
              "statx": "folders and names (stat, access, mkdir)", "access": "folders and names (stat, access, mkdir)",
              "faccessat": "folders and names (stat, access, mkdir)", "fstat": "folders and names (stat, access, mkdir)",
              "stat": "folders and names (stat, access, mkdir)", "lseek": "reading files",
              "statfs": "folders and names (stat, access, mkdir)", "getdents64": "folders and names (stat, access, mkdir)",
              "syncfs": "syncs", "fsync": "syncs", "fdatasync": "syncs", "sync_file_range": "syncs"}

# What the program was doing, by the first frame (from the leaf) naming it.
USER = [
    ("thread hand-offs and waits", r"futex|pthread_cond|pthread_mutex|lll_lock|__lll_|sem_wait|WaitServing"),
    ("allocation", r"^(_int_malloc|_int_free|malloc|free|cfree|__libc_malloc|__libc_free|tcache_|unlink_chunk|"
                   r"malloc_consolidate|_int_realloc|realloc|operator new|operator delete)"),
    ("tag scanner", r"THtmlParser|ReadPageLinks|ReadLinkSpans|TTagLink::ReadLink|KindOfName|FindTagEnd|PageHash|"
                    r"EncodeLinkSpans|DecodeLinkSpans|TPageScan::|wget_html|html_"),
    ("rewrite of pages", r"TPageRewriter|StageRewrite|ApplyRewrite|RewriteTargets|EscapeLocalLink|RelativePath|"
                         r"TTag::|TTagLink::|ReadWhole|convert|wget_iri_relative"),
    ("index pages", r"TPageIndex|TSommaireIndex|THtmlIndex|TImageIndex|TOtherIndex|TErrorIndex"),
    ("URLs and the capture file", r"TUrl|AddLink|AddPageLinks|ClassifyLink|TWebFile|TLocalNaming|TWebFileList|"
                                   r"TLinkTargets|TWebStream|TWeb::|TSpanFile|LocalNameToPath|wget_iri|iri_"),
    ("requests and the event loop", r"THttpRequest|TCaptureRequest|TSCX|scx|QEventDispatcher|g_main|QSocketNotifier|"
                                    r"QCoreApplication|TCapture::|wget_http|wget_tcp|http_|tcp_|job_|host_"),
]


def read_samples(path):
    samples, frames = [], None
    for line in open(path, errors="replace"):
        text = line.rstrip("\n")
        if not text.strip():
            if frames:
                samples.append(frames)
            frames = None
        elif frames is None:
            frames = []
        else:
            parts = text.strip().split(None, 1)
            frames.append(parts[1] if len(parts) > 1 else "")
    if frames:
        samples.append(frames)
    return samples


def share(frames):
    call = None
    for f in frames:
        m = re.search(r"__(?:x64|do|se)_sys_(\w+)", f)
        if m:
            call = m.group(1)
            break
    in_kernel = bool(frames) and "kernel" in frames[0]
    joined = " | ".join(frames)
    if "_dl_" in joined or "dl_main" in joined or "exit_mmap" in joined or "TSetup::TSetup" in joined:
        return "start and end of the process"
    if call:
        if call in NET_CALLS or (call in ("read", "write", "close") and ("sock" in joined or "tcp" in joined)):
            return "kernel: connections"
        if call == "futex":
            return "kernel: waits between threads"
        if call in ("mmap", "munmap", "mprotect", "madvise", "brk"):
            return "kernel: memory"
        return "kernel: " + FILE_CALLS.get(call, "other calls")
    if in_kernel:
        if "page_fault" in joined or "exc_page" in joined:
            return "kernel: memory"
        if "tcp" in joined or "net_rx" in joined or "ip_" in joined:
            return "kernel: connections"
        return "kernel: other (interrupts, scheduling)"
    for name, pattern in USER:
        for f in frames:
            if re.search(pattern, f):
                return name
    return "other in the program"


def main():
    samples = read_samples(sys.argv[1])
    files, hz = int(sys.argv[2]), float(sys.argv[3])
    counts = collections.Counter(share(s) for s in samples)
    total = sum(counts.values())
    print(f"{total / hz * 1000:8.1f} ms of CPU, {total / hz * 1000 / files:.3f} ms a file")
    for name, n in sorted(counts.items(), key=lambda kv: -kv[1]):
        print(f"  {name:45s} {n / hz * 1000:7.1f} ms  {n / hz * 1000 / files:.3f} ms a file")


if __name__ == "__main__":
    main()
