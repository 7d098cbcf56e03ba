# A Tk window with the two kinds of drop target the program has, a list and
# an entry, registered through tkdnd as the program registers its own:
#   wish86 -encoding utf-8 drop_target.tcl OUT
# Each drop appends one line "list ITEM" or "entry ITEM" per dropped item to
# the UTF-8 file OUT. Once the window is on the screen, OUT gets the line
# "ready LX LY EX EY": screen points inside the list and the entry.
package require tkdnd

set out [lindex $argv 0]
proc record {line} {
  set f [open $::out a]
  fconfigure $f -encoding utf-8 -translation lf
  puts $f $line
  close $f
}

wm geometry . 400x300+500+300
listbox .list
entry .entry
pack .entry -fill x
pack .list -fill both -expand 1
foreach {w kind} {.list list .entry entry} {
  tkdnd::drop_target register $w DND_Files
  bind $w <<Drop>> [list apply {{kind data} {
    foreach item $data { record "$kind $item" }
    return copy
  }} $kind %D]
}
tkwait visibility .list
update
record [format "ready %d %d %d %d" \
  [expr {[winfo rootx .list] + [winfo width .list] / 2}] [expr {[winfo rooty .list] + [winfo height .list] / 2}] \
  [expr {[winfo rootx .entry] + [winfo width .entry] / 2}] [expr {[winfo rooty .entry] + [winfo height .entry] / 2}]]
