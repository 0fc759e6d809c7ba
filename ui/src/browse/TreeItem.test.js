import { afterEach, describe, expect, it, vi } from 'vitest';
import { enableAutoUnmount, mount } from '@vue/test-utils';
import { nextTick } from 'vue';
import TreeItem from './TreeItem.vue';
import { closeTreeMenu, treeMenu } from './treeMenu.js';

enableAutoUnmount(afterEach);
afterEach(() => closeTreeMenu());

const HOME = '/home/me';
const folder = (name, parent = HOME) => ({ name, path: `${parent}/${name}`, isDir: true });
const A = folder('A');
const B = folder('B');
const AX = folder('x', A.path);

function mountRow(props = {}) {
  return mount(
    {
      components: { TreeItem },
      props: ['items', 'expandedFolders', 'folderContents', 'currentFolder', 'selectedPath'],
      emits: ['select', 'addQuickAccess'],
      template: `<div><TreeItem v-for="item in items" :key="item.path" :item="item" :expanded-folders="expandedFolders"
        :folder-contents="folderContents" :current-folder="currentFolder" :selected-path="selectedPath"
        @select="$emit('select', $event)" @add-quick-access="$emit('addQuickAccess', $event)" /></div>`,
    },
    {
      attachTo: document.body,
      props: {
        items: [A, B],
        expandedFolders: new Set([A.path]),
        folderContents: new Map([[A.path, [AX]]]),
        currentFolder: AX.path,
        selectedPath: B.path,
        ...props,
      },
    },
  );
}

const rowOf = (wrapper, name) => wrapper.findAll('.tree-item').find((row) => row.find('.tree-item-name').text() === name);
const menus = () => document.querySelectorAll('body > .context-menu');

describe('a folder row', () => {
  it('draws its subtree while expanded, with the current and selected marks', () => {
    const wrapper = mountRow();
    expect(wrapper.findAll('.tree-item-name').map((name) => name.text())).toEqual(['A', 'x', 'B']);
    expect(rowOf(wrapper, 'A').find('.tree-icon').classes()).toContain('expanded');
    expect(rowOf(wrapper, 'B').find('.tree-icon').classes()).not.toContain('expanded');
    expect(rowOf(wrapper, 'x').classes()).toEqual(expect.arrayContaining(['tree-item', 'folder', 'current']));
    expect(rowOf(wrapper, 'B').classes()).toContain('selected');
    expect(rowOf(wrapper, 'A').find('.tree-item-add').attributes('title')).toBe('Ajouter aux accès rapides');
  });

  it('draws no child container for an expanded folder without subfolders', () => {
    const wrapper = mountRow({ folderContents: new Map([[A.path, []]]) });
    expect(wrapper.find('.tree-children').exists()).toBe(false);
  });

  it('a click on a row or its chevron selects it; events of nested rows come up unchanged', async () => {
    const wrapper = mountRow();
    await rowOf(wrapper, 'x').find('.tree-icon').trigger('click');
    await rowOf(wrapper, 'B').trigger('click');
    expect(wrapper.emitted('select')).toEqual([[AX], [B]]);
  });

  it('the add button adds the folder and does not select the row', async () => {
    const wrapper = mountRow();
    await rowOf(wrapper, 'x').find('.tree-item-add').trigger('click');
    expect(wrapper.emitted('addQuickAccess')).toEqual([[AX.path]]);
    expect(wrapper.emitted('select')).toBeUndefined();
  });

  it('a folder name is shown as text', () => {
    const wrapper = mountRow({ items: [folder('<b>bold</b>')], folderContents: new Map() });
    expect(wrapper.find('.tree-item-name').text()).toBe('<b>bold</b>');
    expect(wrapper.find('b').exists()).toBe(false);
  });
});

describe('the context menu', () => {
  async function rightClick(wrapper, name, x = 40, y = 60) {
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: x, clientY: y });
    rowOf(wrapper, name).element.dispatchEvent(event);
    await nextTick();
    return event;
  }

  it('a right click shows the menu at the pointer, at the end of the body, in place of the system one', async () => {
    const wrapper = mountRow();
    const event = await rightClick(wrapper, 'B', 40, 60);
    expect(event.defaultPrevented).toBe(true);
    expect(menus()).toHaveLength(1);
    expect(menus()[0].style.left).toBe('40px');
    expect(menus()[0].style.top).toBe('60px');
    expect(menus()[0].textContent.trim()).toBe('Ajouter aux accès rapides');
  });

  it('one menu at a time: a right click on another row moves it there', async () => {
    const wrapper = mountRow();
    await rightClick(wrapper, 'B');
    document.dispatchEvent(new MouseEvent('mousedown'));
    await rightClick(wrapper, 'x', 10, 20);
    expect(menus()).toHaveLength(1);
    expect(treeMenu.path).toBe(AX.path);
  });

  it('its button adds the folder and closes it', async () => {
    const wrapper = mountRow();
    await rightClick(wrapper, 'B');
    menus()[0].querySelector('button').dispatchEvent(new MouseEvent('click', { bubbles: true }));
    await nextTick();
    expect(wrapper.emitted('addQuickAccess')).toEqual([[B.path]]);
    expect(menus()).toHaveLength(0);
  });

  it.each([
    ['a click elsewhere', () => {
      document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
      document.body.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    }, true],
    ['the release of the opening press alone', () => document.body.dispatchEvent(new MouseEvent('click', { bubbles: true })), false],
    ['Escape', () => document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })), true],
    ['another key', () => document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'a', bubbles: true })), false],
  ])('%s closes it: %s', async (_, act, closes) => {
    const wrapper = mountRow();
    await rightClick(wrapper, 'B');
    act();
    await nextTick();
    expect(menus()).toHaveLength(closes ? 0 : 1);
  });

  it('Escape that closes the menu does not reach the window', async () => {
    const wrapper = mountRow();
    await rightClick(wrapper, 'B');
    const windowListener = vi.fn();
    window.addEventListener('keydown', windowListener);
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    window.removeEventListener('keydown', windowListener);
    expect(windowListener).not.toHaveBeenCalled();
  });
});
