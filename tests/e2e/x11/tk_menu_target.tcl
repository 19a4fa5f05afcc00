# tk_menu_target: a Tk text widget whose popup menu's items each open a
# message box, saying on standard output what reached it.
#
# Usage: wish tk_menu_target.tcl GEOMETRY
# Lines: "ready WINDOW X Y WIDTH HEIGHT" once mapped; "press BUTTON" for each
# button press on the text; "posted" when the popup is up; "ran ITEM" when an
# item runs; "confirmed ITEM" when its message box is answered; "error TEXT"
# for a background error (a failed grab, say); and, for "state" on standard
# input, "state MAPPED GRAB": whether the menu is mapped and which window
# holds this application's grab ("-" for none). "unpost" on standard input
# takes the menu down.
package require Tk

proc say {line} {
    puts $line
    flush stdout
}

# A background error goes to standard output, not into a dialog of its own.
interp bgerror {} [list apply {{message options} { say "error $message" }}]

wm title . tk-menu-target
wm geometry . [lindex $argv 0]
text .text -width 40 -height 10
pack .text -fill both -expand 1
.text insert end "first line\nsecond line\n"

menu .menu -tearoff 0
foreach item {First Second Last} {
    .menu add command -label $item -command [list run $item]
}
bind .menu <Map> { say posted }

proc run {item} {
    say "ran $item"
    tk_messageBox -parent . -title "tk-menu-target dialog" -message "$item?" -type ok
    say "confirmed $item"
}

# Seen before the text widget's own bindings, which take the focus.
bindtags .text [list Watch .text Text . all]
bind Watch <ButtonPress> { say "press %b" }
bind .text <ButtonPress-3> { tk_popup .menu %X %Y }

proc answer {} {
    if {[gets stdin line] < 0} {
        exit 0
    }
    if {$line eq "state"} {
        set grab [grab current]
        say "state [winfo ismapped .menu] [expr {$grab eq {} ? {-} : $grab}]"
    } elseif {$line eq "unpost"} {
        .menu unpost
    }
}
tkwait visibility .text
focus -force .text
update
fileevent stdin readable answer
say "ready [winfo id [winfo toplevel .text]] [winfo rootx .] [winfo rooty .]\
     [winfo width .] [winfo height .]"
