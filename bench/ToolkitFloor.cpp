// The least a GTK 3 player that plays through ALSA holds: a borderless 256 x 128 GTK window that
// repaints a 240 x 64 area of itself ten times a second (GL off, as the player has it), and a
// stream of silence at 44.1 kHz stereo through ALSA's default device, 400 ms buffered, written by
// a thread of its own. No decoding, no skin, no text. bench/toolkit-floor.sh measures it beside
// the player.
#include <alsa/asoundlib.h>
#include <gtk/gtk.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>

namespace {

std::atomic<bool> running{true};

void playSilence(snd_pcm_t* pcm) {
    std::array<std::int16_t, 2 * 4410> silence{}; // 100 ms
    while (running.load()) {
        snd_pcm_sframes_t written = snd_pcm_writei(pcm, silence.data(), silence.size() / 2);
        if (written < 0 && snd_pcm_recover(pcm, int(written), 1) < 0) {
            std::fprintf(stderr, "toolkit-floor: ALSA: %s\n", snd_strerror(int(written)));
            return;
        }
    }
}

gboolean tick(gpointer area) {
    gtk_widget_queue_draw_area(GTK_WIDGET(area), 7, 20, 240, 64);
    return G_SOURCE_CONTINUE;
}

gboolean draw(GtkWidget*, cairo_t* cr, gpointer) {
    static int shade = 0;
    shade = (shade + 1) % 256;
    cairo_set_source_rgb(cr, shade / 255.0, 0.2, 0.4);
    cairo_paint(cr);
    return TRUE;
}

} // namespace

int main(int argc, char** argv) {
    g_setenv("GDK_GL", "disable", FALSE);
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0 ||
        snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, 44100, 1,
                           400000) < 0) {
        std::fprintf(stderr, "toolkit-floor: no ALSA default device\n");
        return 1;
    }
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), 256, 128);
    GtkWidget* area = gtk_drawing_area_new();
    gtk_container_add(GTK_CONTAINER(window), area);
    g_signal_connect(area, "draw", G_CALLBACK(draw), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    g_timeout_add(100, tick, area);
    std::thread writer(playSilence, pcm);
    gtk_main();
    running = false;
    writer.join();
    snd_pcm_close(pcm);
    return 0;
}
