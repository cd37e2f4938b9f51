// placeholder until the hook entry points land in patches/*.S
extern "C" {
void opt_options_append(void) {}
void opt_modal_draw(void) {}
void opt_modal_key(void) {}
void opt_menu_mouse(void) {}
}
