-- Buckets (all private) and who may read or write their objects. Every object name begins
-- with the band id. Members read their band's objects; a member writes only the path the
-- database registered for them; "charts", "stems" and "mixes" are written by the service role.

insert into storage.buckets (id, name, public, file_size_limit, allowed_mime_types)
values
  ('songs', 'songs', false, 262144000, null),
  ('takes', 'takes', false, 53280068, array['audio/wav', 'audio/x-wav', 'audio/wave']),
  ('charts', 'charts', false, 16777216, null),
  ('stems', 'stems', false, 524288000, null),
  ('mixes', 'mixes', false, 524288000, null)
on conflict (id) do update
  set public = excluded.public, file_size_limit = excluded.file_size_limit,
      allowed_mime_types = excluded.allowed_mime_types;

-- The song upload the caller registered and has not completed yet.
create or replace function public.may_write_song_object(p_name text) returns boolean
language sql stable
security definer
set search_path = ''
as $$
  select exists (
    select 1 from public.songs s
    where s.original_path = p_name and s.uploaded_by = auth.uid() and not s.upload_complete
      and public.is_group_member(s.group_id)
  )
$$;

-- The caller's registered take while its session records and the upload is open.
create or replace function public.may_write_take_object(p_name text) returns boolean
language sql stable
security definer
set search_path = ''
as $$
  select exists (
    select 1 from public.takes t join public.sessions s on s.id = t.session_id
    where t.storage_path = p_name and t.user_id = auth.uid() and not t.upload_complete
      and s.status = 'recording' and public.is_group_member(t.group_id)
  )
$$;

-- The caller's own take that is not selected for the mix may be removed.
create or replace function public.may_delete_take_object(p_name text) returns boolean
language sql stable
security definer
set search_path = ''
as $$
  select exists (
    select 1 from public.takes t
    where t.storage_path = p_name and t.user_id = auth.uid() and not t.selected
      and public.is_group_member(t.group_id)
  )
$$;

create policy lyrafold_buckets_select on storage.buckets for select to authenticated
  using (id in ('songs', 'takes', 'charts', 'stems', 'mixes'));

create policy lyrafold_objects_select on storage.objects for select to authenticated
  using (bucket_id in ('songs', 'takes', 'charts', 'stems', 'mixes')
         and public.is_member_of_path(name));

create policy lyrafold_objects_insert on storage.objects for insert to authenticated
  with check ((bucket_id = 'songs' and public.may_write_song_object(name))
              or (bucket_id = 'takes' and public.may_write_take_object(name)));

-- Overwriting (upsert) follows the same rule as writing.
create policy lyrafold_objects_update on storage.objects for update to authenticated
  using ((bucket_id = 'songs' and public.may_write_song_object(name))
         or (bucket_id = 'takes' and public.may_write_take_object(name)))
  with check ((bucket_id = 'songs' and public.may_write_song_object(name))
              or (bucket_id = 'takes' and public.may_write_take_object(name)));

create policy lyrafold_objects_delete on storage.objects for delete to authenticated
  using ((bucket_id = 'songs' and public.may_write_song_object(name))
         or (bucket_id = 'takes' and public.may_delete_take_object(name)));
