// SwingMenuTarget: a Java Swing window with a text area and a popup menu,
// as the gesture meets it in a Java application.
//
// A right click in the text area shows the popup (Cut, Copy, Paste and a
// last item); Java takes the keyboard for it with a grab on its own focused
// frame, which shows no focus event on the frame. The last item selects all
// the text, or with the argument "dialog" opens a confirmation dialog
// (OK, Cancel), in which Enter presses OK.
//
// Output, one line each, flushed at once:
//   ready                  the window is shown
//   clicked                the popup is about to show
//   open, closed           the popup became visible, invisible
//   key menu <key>         a key reached the popup
//   ran <item>             an item ran
//   key text <key>         a key reached the text area
//   dialog                 the confirmation dialog has the focus
//   confirmed, cancelled   what the dialog was closed with
//
// Runs until killed.
import java.awt.event.KeyAdapter;
import java.awt.event.KeyEvent;
import java.awt.event.MouseAdapter;
import java.awt.event.MouseEvent;
import java.awt.event.WindowAdapter;
import java.awt.event.WindowEvent;
import javax.swing.JDialog;
import javax.swing.JFrame;
import javax.swing.JMenuItem;
import javax.swing.JOptionPane;
import javax.swing.JPopupMenu;
import javax.swing.JScrollPane;
import javax.swing.JTextArea;
import javax.swing.SwingUtilities;
import javax.swing.event.MenuKeyEvent;
import javax.swing.event.MenuKeyListener;
import javax.swing.event.PopupMenuEvent;
import javax.swing.event.PopupMenuListener;

public final class SwingMenuTarget {
  private SwingMenuTarget() {}

  static void say(String line) {
    System.out.println(line);
    System.out.flush();
  }

  static String name(KeyEvent event) {
    return KeyEvent.getKeyText(event.getKeyCode());
  }

  public static void main(String[] args) throws Exception {
    final boolean withDialog = args.length > 0 && args[0].equals("dialog");
    SwingUtilities.invokeAndWait(() -> {
      JFrame frame = new JFrame("swing-target");
      JTextArea text = new JTextArea("first line\n");
      JPopupMenu popup = new JPopupMenu();
      String last = withDialog ? "Confirm..." : "Select-All";
      for (String item : new String[] {"Cut", "Copy", "Paste", last}) {
        JMenuItem entry = new JMenuItem(item);
        entry.addActionListener(event -> {
          say("ran " + item);
          if (!item.equals(last)) return;
          if (withDialog) {
            SwingUtilities.invokeLater(() -> confirm(frame));
          } else {
            text.selectAll();
          }
        });
        popup.add(entry);
      }
      popup.addPopupMenuListener(new PopupMenuListener() {
        @Override public void popupMenuWillBecomeVisible(PopupMenuEvent event) { say("open"); }
        @Override public void popupMenuWillBecomeInvisible(PopupMenuEvent event) { say("closed"); }
        @Override public void popupMenuCanceled(PopupMenuEvent event) {}
      });
      popup.addMenuKeyListener(new MenuKeyListener() {
        @Override public void menuKeyPressed(MenuKeyEvent event) { say("key menu " + name(event)); }
        @Override public void menuKeyReleased(MenuKeyEvent event) {}
        @Override public void menuKeyTyped(MenuKeyEvent event) {}
      });
      text.addKeyListener(new KeyAdapter() {
        @Override public void keyPressed(KeyEvent event) { say("key text " + name(event)); }
      });
      text.addMouseListener(new MouseAdapter() {
        void maybeShow(MouseEvent event) {
          if (!event.isPopupTrigger()) return;
          say("clicked");
          popup.show(text, event.getX(), event.getY());
        }
        @Override public void mousePressed(MouseEvent event) { maybeShow(event); }
        @Override public void mouseReleased(MouseEvent event) { maybeShow(event); }
      });
      frame.add(new JScrollPane(text));
      frame.setSize(400, 300);
      frame.setLocation(20, 20);
      frame.setVisible(true);
      text.requestFocusInWindow();
      say("ready");
    });
  }

  static void confirm(JFrame frame) {
    JOptionPane pane =
        new JOptionPane("Sure?", JOptionPane.QUESTION_MESSAGE, JOptionPane.OK_CANCEL_OPTION);
    JDialog dialog = pane.createDialog(frame, "confirm");
    dialog.addWindowFocusListener(new WindowAdapter() {
      @Override public void windowGainedFocus(WindowEvent event) { say("dialog"); }
    });
    dialog.setVisible(true);  // modal: returns once it is closed
    Object value = pane.getValue();
    say(Integer.valueOf(JOptionPane.OK_OPTION).equals(value) ? "confirmed" : "cancelled");
  }
}
