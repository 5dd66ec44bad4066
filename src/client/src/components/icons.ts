// Icons by the role they play on the screens, each imported on its own so the
// bundle carries only these.
export { default as ClockIcon } from "lucide-react/icons/clock";
export { default as UserIcon } from "lucide-react/icons/circle-user";
export { default as ChevronIcon } from "lucide-react/icons/chevron-down";
export { default as CalendarIcon } from "lucide-react/icons/calendar";
export { default as MinimiseIcon } from "lucide-react/icons/minus";
export { default as MaximiseIcon } from "lucide-react/icons/maximize";
export { default as CloseIcon } from "lucide-react/icons/x";
export { default as PauseIcon } from "lucide-react/icons/circle-pause";
export { default as PlayIcon } from "lucide-react/icons/circle-play";
export { default as HourglassIcon } from "lucide-react/icons/hourglass";
export { default as ShieldIcon } from "lucide-react/icons/shield-check";
export { default as OfflineIcon } from "lucide-react/icons/wifi-off";
export { default as LockIcon } from "lucide-react/icons/lock-keyhole";
export { default as BellIcon } from "lucide-react/icons/bell-ring";
export { default as CalendarCheckIcon } from "lucide-react/icons/calendar-check";
export { default as CheckIcon } from "lucide-react/icons/check";
export { default as EmptyBoxIcon } from "lucide-react/icons/square";
