// fbsim: a simulated /dev/fb0 (and Linux console virtual terminal) for the tests.
//
// The shared library pixgrub_fbsim is preloaded (LD_PRELOAD) into a process: the real
// pixgrub binary started by the viewer driver, or an in-process test executable. It
// alters only calls on /dev/fb0, on the descriptors and streams that /dev/fb0 yields, on
// the configured input file, tcsetattr and reads of descriptor 0 (only as configured
// below) and (with a virtual terminal configured) fstat of descriptor 0 and VT_GETSTATE;
// every other call passes through untouched.
//
// The device is a regular file holding the device memory. Opening /dev/fb0 (open,
// open64, __open_2, __open64_2, openat, openat64, fopen, fopen64) opens that file
// instead; the ioctls FBIOGET_VSCREENINFO, FBIOGET_FSCREENINFO, FBIOPUT_VSCREENINFO and
// FBIOPAN_DISPLAY on such a descriptor are answered from the configuration. A put
// really changes the simulated screen information: a later get returns what was put.
// Every fwrite on a device stream is flushed at once, so that the file shows what the
// program has handed over even while stdio would still buffer it. pwrite and pwritev on
// a device descriptor (the stream's included) write the memory file at their offset.
//
// Configuration, read from the environment when the library is loaded and again by
// fbsim_reload(). Without FBSIM_DIR the library alters nothing.
//
//   FBSIM_DIR           directory of the files below (required)
//   FBSIM_XRES          visible width in pixels (default 640)
//   FBSIM_YRES          visible height in pixels (default 480)
//   FBSIM_LAYOUT        channel layout (default xrgb8888):
//                         xrgb8888  32 bits, red 16/8, green 8/8, blue 0/8, no transp
//                         argb8888  as xrgb8888 with an 8-bit transp at 24
//                                   (xrgb8888_transp is the same)
//                         bgr8888   32 bits, red 0/8, green 8/8, blue 16/8
//                         rgb888    24 bits, red 16/8, green 8/8, blue 0/8
//                         rgb565    16 bits, red 11/5, green 5/6, blue 0/5
//   FBSIM_BPP           bits_per_pixel, overriding the layout's
//   FBSIM_MSB_RIGHT     comma list of channels (red, green, blue, transp) whose
//                       msb_right is 1
//   FBSIM_LINE_LENGTH   bytes per device line (default xres_virtual x bytes per pixel)
//   FBSIM_REPORTED_LINE_LENGTH  the line length FBIOGET_FSCREENINFO reports, 0 or too
//                       short included (drivers that leave it unknown); the memory keeps
//                       FBSIM_LINE_LENGTH
//   FBSIM_XOFFSET       panning: first visible column (default 0)
//   FBSIM_YOFFSET       panning: first visible line (default 0)
//   FBSIM_XRES_VIRTUAL  default: the larger of xres + xoffset and what the line holds
//   FBSIM_YRES_VIRTUAL  default yres + yoffset
//   FBSIM_FAULTS        comma list of device faults, each NAME or NAME:N (below)
//   FBSIM_VT            n in 1..63: descriptor 0 looks like console terminal n (fstat,
//                       fstat64, __fxstat, __fxstat64, fstatat, statx with an empty
//                       path report a character device 4:n) and VT_GETSTATE is
//                       answered on any descriptor
//   FBSIM_ACTIVE_VT     the active terminal at start (default FBSIM_VT)
//   FBSIM_INPUT         the input file's path exactly as the program passes it to fopen
//   FBSIM_INPUT_FAULTS  comma list of input faults (below)
//   FBSIM_INPUT_SIZE    the position ftell/ftello report once the input is at its end
//   FBSIM_RAISE         WHEN:N:SIGNAL, WHEN "before" or "after": raise the signal (a
//                       number) in the calling thread right before the N-th tcsetattr or
//                       right after it returns
//   FBSIM_EMPTY_READS   the first N reads of descriptor 0 return 0 bytes and read nothing
//                       (an input queue emptied between select and read)
//
// Device faults. Without :N a fault hits every such operation; NAME:N lets the first
// N-1 succeed and hits the N-th and all later ones. For seek and write, N counts frames.
//   open          plain open of /dev/fb0 fails (ENODEV)
//   repaint_open  the same as open:2, the console repaint's open
//   vscreeninfo   FBIOGET_VSCREENINFO fails (EINVAL)
//   fscreeninfo   FBIOGET_FSCREENINFO fails (EINVAL)
//   put           FBIOPUT_VSCREENINFO fails (EINVAL), the information stays unchanged
//   fopen         fopen of /dev/fb0 fails (ENODEV)
//   seek          fseek/fseeko on the device stream fails (EIO), the position stays;
//                 pwrite/pwritev on the device fail with ESPIPE, writing nothing
//   write         fwrite on the device stream writes and returns half the items;
//                 pwrite/pwritev write and return half the bytes
//   fclose        fclose of the device stream closes it and then returns EOF (EIO)
//   close         close of a device descriptor closes it and then returns -1 (EIO)
//   vt            VT_GETSTATE fails (EINVAL)
//   thread        pthread_create fails (EAGAIN), for a process that cannot start a thread
//   tcsetattr     tcsetattr fails (EIO) without changing the settings; N counts every
//                 tcsetattr of the process
// A frame begins at a seek that does not move forward past the previous seek (so a
// frame written row by row is one frame), or at a write with no seek before it; for
// pwrite and pwritev, at one whose offset does not lie past the previous one's. It is
// complete once its writes total xres x yres x bytes per pixel (for pwrite and pwritev,
// counting only the bytes that land on the visible screen).
//
// Input faults, on the stream of FBSIM_INPUT (opened by fopen, or by open and fdopen):
//   fopen       fopen or open fails (EACCES)
//   seek_end    fseek/fseeko to the end fails (EIO)
//   tell        ftell/ftello fails (EIO)
//   seek_start  fseek/fseeko to the start fails (EIO)
//   read        fread delivers one item fewer than asked, and pread on the stream's
//               descriptor one byte fewer (when asked for any)
//   fclose      fclose closes the file and then returns EOF (EIO)
//
// A bad value (unknown layout, fault or channel, a number out of range) makes the
// library print "fbsim: ..." on stderr and end the process with FBSIM_BAD_CONFIG_EXIT.
//
// Files in FBSIM_DIR:
//   fb0        the device memory, line_length x yres_virtual bytes, created zero-filled
//              when missing
//   log        one line per intercepted operation, appended with one write each
//   screen     the current geometry, one line: "xres=640 yres=480 bpp=32
//              line_length=2560 xoffset=0 yoffset=0"; rewritten after each put or pan
//   active_vt  the active terminal's number, read at each VT_GETSTATE; anything else
//              than a number makes that VT_GETSTATE fail (EIO)
//
// Log lines: an operation name, then key=value fields, then " fault" when a fault hit:
//   open n=1 fd=3 flags=0x2                        plain open, n counts them
//   close fd=3
//   get_vscreeninfo n=1 fd=3
//   get_fscreeninfo n=1 fd=3
//   put_vscreeninfo n=1 fd=3 transp_msb_right=1 same_as_read=0 same_but_msb_right=1
//       same_as_read: the put equals, byte for byte, the last information read by a
//       get; same_but_msb_right: it does apart from transp.msb_right
//   pan n=1 fd=3 xoffset=0 yoffset=0
//   ioctl fd=3 request=0x4619                     any other request (ENOTTY)
//   fopen n=1 fd=4 mode=r+b
//   fseek frame=1 pos=0 whence=0
//   fwrite frame=1 offset=0 length=1228800 written=1228800
//   pwrite frame=1 offset=0 length=1228800 written=1228800 iovcnt=1
//   pwritev frame=1 offset=0 length=1310464 written=1310464 iovcnt=959
//   frame n=1                                      frame n is complete
//   fclose n=1
//   fstat fd=0 vt=2
//   vt_getstate n=1 fd=0 active=2
//   pthread_create n=1                             only with the thread fault configured
//   input_fopen mode=rb
//   input_open flags=0x80800                       the input opened as a descriptor
//   input_fdopen mode=rb                           ... and made a stream
//   tcsetattr n=2 fault
//   raise tcsetattr=1 when=after signal=2
//   stdin_read n=1 empty
//   input_seek pos=0 whence=2
//   input_tell pos=1024
//   input_read asked=1024 read=1024
//   input_fclose
#pragma once

namespace fbsim {

constexpr const char *DEVICE_PATH = "/dev/fb0";
constexpr const char *MEMORY_FILE = "fb0";
constexpr const char *LOG_FILE = "log";
constexpr const char *SCREEN_FILE = "screen";
constexpr const char *ACTIVE_VT_FILE = "active_vt";
constexpr int FBSIM_BAD_CONFIG_EXIT = 125;

// The name under which the library exports fbsim_reload.
constexpr const char *RELOAD_SYMBOL = "fbsim_reload";

} // namespace fbsim

// Exported by the library for in-process tests: reads the configuration again, resets
// every counter, recreates the device memory zero-filled and empties the log. Returns 0,
// or -1 for a bad configuration (with the message on stderr). Descriptors and streams
// still open on the device are forgotten.
extern "C" int fbsim_reload();
