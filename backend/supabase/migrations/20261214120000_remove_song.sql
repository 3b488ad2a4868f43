-- Removing a song from the setlist: the uploader or the band's owner, never while a session of
-- the song still needs it (lobby, recording, mixing). The caller first removes the song's storage
-- objects (the storage policy below lets exactly those two do so, under the same rule), then calls
-- remove_song; its charts and jobs go with the row. Sessions and mixes made from the song keep
-- their frozen chart, their takes and their mix files; only their link to the song is cleared.

alter table public.sessions alter column song_id drop not null;
alter table public.sessions drop constraint sessions_song_id_fkey;
alter table public.sessions add constraint sessions_song_id_fkey
  foreign key (song_id) references public.songs (id) on delete set null;

alter table public.session_charts alter column song_id drop not null;
alter table public.session_charts drop constraint session_charts_song_id_fkey;
alter table public.session_charts add constraint session_charts_song_id_fkey
  foreign key (song_id) references public.songs (id) on delete set null;

-- Answers null when the caller may remove the song, else the German reason.
create or replace function public.song_removal_problem(p_song public.songs) returns text
language sql stable
security definer
set search_path = ''
as $$
  select case
    when not public.is_group_member(p_song.group_id)
      then 'Diesen Song gibt es nicht (mehr) in deiner Band.'
    when p_song.uploaded_by is distinct from auth.uid()
         and not exists (select 1 from public.group_members m
                         where m.group_id = p_song.group_id and m.user_id = auth.uid()
                           and m.role = 'owner')
      then 'Nur wer den Song hochgeladen hat oder die Band gegründet hat, kann ihn entfernen.'
    when exists (select 1 from public.sessions s
                 where s.song_id = p_song.id and s.status in ('lobby', 'recording', 'mixing'))
      then 'Mit diesem Song läuft noch eine Session. Er lässt sich entfernen, sobald sie abgemischt oder abgesagt ist.'
    when exists (select 1 from public.jobs j
                 where j.song_id = p_song.id and j.status in ('queued', 'running'))
      then 'Dieser Song wird gerade verarbeitet. Er lässt sich entfernen, sobald die Verarbeitung beendet ist.'
  end
$$;
revoke all on function public.song_removal_problem(public.songs) from public;

-- The song's objects: its original, stems, waveform and chart, all under <band>/<song>/.
create or replace function public.may_delete_song_object(p_name text) returns boolean
language sql stable
security definer
set search_path = ''
as $$
  select exists (
    select 1 from public.songs s
    where s.upload_complete
      and p_name like s.group_id::text || '/' || s.id::text || '/%'
      and public.song_removal_problem(s) is null
  )
$$;
revoke all on function public.may_delete_song_object(text) from public;
grant execute on function public.may_delete_song_object(text) to authenticated;

drop policy if exists lyrafold_objects_delete on storage.objects;
create policy lyrafold_objects_delete on storage.objects for delete to authenticated
  using ((bucket_id = 'songs' and public.may_write_song_object(name))
         or (bucket_id = 'takes' and public.may_delete_take_object(name))
         or (bucket_id in ('songs', 'stems', 'charts') and public.may_delete_song_object(name)));

create or replace function public.remove_song(p_song uuid) returns void
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_song public.songs := public.lock_member_song(p_song);
  v_problem text := public.song_removal_problem(v_song);
begin
  if v_problem is not null then
    raise exception '%', v_problem;
  end if;
  delete from public.songs where id = v_song.id;
end
$$;
revoke all on function public.remove_song(uuid) from public;
grant execute on function public.remove_song(uuid) to authenticated;
